// The game's stored files as records: question banks ("file.db"), question files (".qen") and
// reports (".rpt") as MS-NRBF streams; with the text question list and the report exports, whose
// headers it brings along. Pure functions of bytes and text; nothing here touches the engine or
// the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "common/records.h"
#include "questions/question_list_text.h"
#include "questions/report_export.h"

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

}  // namespace qm
