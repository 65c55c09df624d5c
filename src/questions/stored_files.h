// The game's stored files as records: question banks ("file.db"), question files (".qen") and
// reports (".rpt") as MS-NRBF streams, the text question list and the text report export.
// Pure functions of bytes and text; nothing here touches the engine or the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "common/records.h"

namespace qm {

// Which list a stream holds at its root.
enum class StreamKind { QuestionBank, QuestionFile, Report };

Result<StreamKind> DetectStreamKind(std::span<const uint8_t> bytes);

// Each reader refuses, with a one-line reason, any stream whose root is not a list of its record.
// A stream in the usual forms is read in one pass straight into records; any other (and a
// refused one, to say why) through the graph of all its objects.
Result<std::vector<Question_Data>> ReadQuestionBank(std::span<const uint8_t> bytes);
Result<std::vector<Btn_Data>> ReadQuestionFile(std::span<const uint8_t> bytes);
Result<std::vector<Player_data>> ReadReport(std::span<const uint8_t> bytes);

// A stream's kind and, for a bank or a question file, its questions (a question file's as
// Question_Data), read once; refused as DetectStreamKind and then that kind's reader refuse.
struct StoredQuestions {
    StreamKind kind;
    std::vector<Question_Data> questions;  // none for a report
};
Result<StoredQuestions> ReadStoredQuestions(std::span<const uint8_t> bytes);

// The same readers through the graph only, for the tests and the fuzzer that hold the one pass
// to the same records and refusals.
namespace by_graph {
Result<StreamKind> DetectStreamKind(std::span<const uint8_t> bytes);
Result<std::vector<Question_Data>> ReadQuestionBank(std::span<const uint8_t> bytes);
Result<std::vector<Btn_Data>> ReadQuestionFile(std::span<const uint8_t> bytes);
Result<std::vector<Player_data>> ReadReport(std::span<const uint8_t> bytes);
}  // namespace by_graph

std::vector<uint8_t> WriteQuestionBank(const std::vector<Question_Data>& list);
std::vector<uint8_t> WriteQuestionFile(const std::vector<Btn_Data>& list);
std::vector<uint8_t> WriteReport(const std::vector<Player_data>& list);

Question_Data ToQuestionData(const Btn_Data& b);
Btn_Data ToBtnData(const Question_Data& q);

// Text question list: "question|answer1|answer2|answer3|answer4|time" per line, each line ended
// by "\n", then one more "\n". Null texts are written as "".
std::string FormatQuestionList(const std::vector<Question_Data>& list);
// One question's line of that list, without its "\n", appended to `out`.
void AppendQuestionLine(std::string& out, const Question_Data& q);

// Reads lines ended by "\n", "\r\n" or "\r"; stops at the first line without six fields or whose
// sixth field is not a decimal int32 (blanks around it allowed), keeping what came before.
std::vector<Question_Data> ParseQuestionList(std::string_view text);

// Where a text is not UTF-8 text (UTF-16, binary, malformed UTF-8): the line (from 1) and why.
struct TextFault {
    size_t line;
    std::string reason;
};
std::optional<TextFault> FindTextFault(std::string_view text);

// The numbers (from 1) of the questions whose texts hold "\r", "\n" or "|": the text list has no
// escaping, so reading their lines back would split them.
std::vector<size_t> QuestionsTheListSplits(const std::vector<Question_Data>& list);

// A student's result "right/total": total recorded answers, right = those with the right points.
std::string StudentResult(const Player_data& p);

// Text report export: "name : right/total\r\n" per player, all followed by one "\n".
std::string FormatReportExport(const std::vector<Player_data>& players);

// Spreadsheet export: UTF-8 with a byte-order mark, a header row, then one CRLF row per answer
// (student, question, right answer, answer, points), a bare row for a student without answers;
// cells lose bidi controls, and one that would read as a formula gets a leading apostrophe.
std::string FormatReportCsv(const std::vector<Player_data>& players);

}  // namespace qm
