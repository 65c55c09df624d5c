// A report's students as text: the result of each, the text export and the spreadsheet export.
#pragma once

#include <string>
#include <vector>

#include "common/records.h"
#include "questions/report_questions.h"

namespace qm {

// A student's result "right/total": total recorded answers, right = those with the right points.
std::string StudentResult(const Player_data& p);

// Text report export: "name : right/total\r\n" per player, all followed by one "\n".
std::string FormatReportExport(const std::vector<Player_data>& players);

// Spreadsheet export: UTF-8 with a byte-order mark, a header row, then one CRLF row per answer
// (student, question, right answer, answer, points), a bare row for a student without answers;
// cells lose bidi controls, and one that would read as a formula gets a leading apostrophe.
std::string FormatReportCsv(const std::vector<Player_data>& players);

// The by-question table as a spreadsheet, with the same encoding and cell rules: one row per
// question, hardest first (question, right answer, asked, answered, right, % right), then an
// answer and its count per answer given, the right answer first.
std::string FormatQuestionsCsv(const std::vector<QuestionStats>& questions);

}  // namespace qm
