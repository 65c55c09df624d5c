#include "questions/report_export.h"

#include <algorithm>
#include <string_view>

#include "base/score.h"
#include "base/utf8.h"

namespace qm {

std::string StudentResult(const Player_data& p) {
    size_t right = 0, total = 0;
    if (p.Questions) {
        total = p.Questions->size();
        for (const Question_form& f : *p.Questions) right += IsRightAnswer(f.score);
    }
    return std::to_string(right) + "/" + std::to_string(total);
}

std::string FormatReportExport(const std::vector<Player_data>& players) {
    std::string out;
    for (const Player_data& p : players) {
        out += p.name.value_or({});
        out += " : ";
        out += StudentResult(p);
        out += "\r\n";
    }
    out += '\n';
    return out;
}

namespace {

// Embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069): in a cell they can make
// a student's name or answer show as something else.
std::string WithoutBidiControls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const Utf8Sequence seq = DecodeUtf8(s, i);
        const char32_t c = seq.codePoint;
        const bool control =
            seq.valid && ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069));
        if (!control) out.append(s, i, seq.size);
        i += seq.size;
    }
    return out;
}

// One text cell of RFC 4180. A cell that a spreadsheet would take for a formula gets a leading
// apostrophe: answers come from students' devices and must not run as formulas.
std::string CsvCell(std::string_view t) {
    std::string cell = WithoutBidiControls(t);
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos) {
        cell.insert(cell.begin(), '\'');
    }
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvText(const NullableText& t) {
    return CsvCell(t.value_or({}));
}

}  // namespace

// Points are written by us as plain integers, so -10 stays a number and is not escaped.
std::string FormatReportCsv(const std::vector<Player_data>& players) {
    std::string s =
        "\xEF\xBB\xBF"
        "student,question,right answer,answer,points\r\n";
    for (const Player_data& p : players) {
        // A student who answered nothing still has a row, so every student is on the sheet.
        if (!p.Questions || p.Questions->empty()) {
            s += CsvText(p.name) + std::string(kMemberCount<Question_form>, ',') + "\r\n";
            continue;
        }
        for (const Question_form& q : *p.Questions) {
            s += CsvText(p.name);
            ForEachMember<Question_form>([&](const auto& member) {
                const auto& field = q.*(member.ptr);
                if constexpr (kIsNullableText<decltype(field)>)
                    s += "," + CsvText(field);
                else
                    s += "," + std::to_string(field);
            });
            s += "\r\n";
        }
    }
    return s;
}

std::string FormatQuestionsCsv(const std::vector<QuestionStats>& questions) {
    size_t widest = 0;
    for (const QuestionStats& q : questions) widest = std::max(widest, q.answers.size());
    std::string s =
        "\xEF\xBB\xBF"
        "question,right answer,asked,answered,right,% right";
    for (size_t i = 1; i <= widest; ++i) {
        const std::string n = std::to_string(i);
        s += ",answer " + n + ",count " + n;
    }
    s += "\r\n";
    for (const QuestionStats& q : questions) {
        s += CsvCell(q.question) + "," + CsvCell(q.rightAnswer) + "," + std::to_string(q.asked) +
             "," + std::to_string(q.answered) + "," + std::to_string(q.right) + "," +
             std::to_string(q.PercentRight());
        for (const AnswerTally& a : q.answers)
            s += "," + CsvCell(a.answer) + "," + std::to_string(a.count);
        // Every row as wide as the header, so a spreadsheet keeps the columns apart.
        s += std::string(2 * (widest - q.answers.size()), ',');
        s += "\r\n";
    }
    return s;
}

}  // namespace qm
