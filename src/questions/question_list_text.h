// The text question list, the authoring format: one "|"-separated line per question.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"

namespace qm {

// Text question list: "question|answer1|answer2|answer3|answer4|time" per line, each line ended
// by "\n", then one more "\n". Null texts are written as "".
std::string FormatQuestionList(const std::vector<Question_Data>& list);
// One question's line of that list, without its "\n", appended to `out`.
void AppendQuestionLine(std::string& out, const Question_Data& q);

// Reads lines ended by "\n", "\r\n" or "\r"; stops at the first line without six fields or whose
// sixth field is not a decimal int32 (blanks around it allowed), keeping what came before.
std::vector<Question_Data> ParseQuestionList(std::string_view text);

// Splits one line of the list at its "|"s into `fields` (at most its size; the rest left as they
// are) and gives how many fields the line has.
size_t SplitQuestionLine(std::string_view line, std::span<std::string_view> fields);

// Where a text is not UTF-8 text (UTF-16, binary, malformed UTF-8): the line (from 1) and why.
struct TextFault {
    size_t line;
    std::string reason;
};
std::optional<TextFault> FindTextFault(std::string_view text);

// The numbers (from 1) of the questions whose texts hold "\r", "\n" or "|": the text list has no
// escaping, so reading their lines back would split them.
std::vector<size_t> QuestionsTheListSplits(const std::vector<Question_Data>& list);

}  // namespace qm
