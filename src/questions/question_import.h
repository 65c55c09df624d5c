// Reading a teacher's list of questions whole: a text list or a spreadsheet's CSV. Unlike the
// game's own reader, a bad line is never skipped: every one is named, so nothing is half-imported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"

namespace qm {

inline constexpr int32_t kDefaultImportTime = 10;  // seconds, for a CSV row with an empty time

// A bad line of a text list or a bad row of a CSV ("line 3", "row 4": numbered from 1 as the
// teacher's editor or spreadsheet numbers them) and why it is bad.
struct ImportFault {
    std::string where;
    std::string reason;
};

struct QuestionImport {
    std::vector<Question_Data> questions;
    std::vector<ImportFault> faults;  // any at all: import none of the questions
};

// "question|answer1|answer2|answer3|answer4|time" lines; blank lines are skipped.
QuestionImport ImportQuestionList(std::string_view text);

// Rows of question, right answer, one to three other answers and a time, separated by commas,
// semicolons or tabs (whichever the first row uses most), with or without a header row (English
// or Arabic) naming those columns. An empty time takes `defaultTime`.
QuestionImport ImportQuestionCsv(std::string_view text, int32_t defaultTime = kDefaultImportTime);

// Whether a file name asks for the CSV reader (ends in ".csv", any case).
bool IsCsvName(std::string_view name);

}  // namespace qm
