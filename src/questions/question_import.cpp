/*
 * Reads questions from a text list or a CSV and gathers both the good ones and the faults. Each
 * reader drops a byte order mark, gives up at once if the text check fails, then goes through the
 * rows, noting a bad one and carrying on so that one run reports them all. Good rows are still
 * returned beside the faults, so the caller must look at faults before using questions. For a CSV,
 * libcsv first fills Rows through two callbacks; only then are columns assigned, from a header or
 * by position, and the rows checked.
 */
#include "questions/question_import.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "questions/question_list_text.h"

namespace qm {

namespace {

constexpr const char* kBom = "\xEF\xBB\xBF";
// A question, four answers and a time; also the most columns a CSV without a header may have.
constexpr size_t kFields = 6;

// Returns a view into the same text, so it lasts no longer than what was passed in. Only spaces
// and tabs count as blank.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A time in whole seconds, 0 (untimed) or more; blanks around it allowed.
std::optional<int32_t> ParseTime(std::string_view s) {
    s = Trim(s);
    // std::from_chars does not accept a leading plus sign, so it is taken off first.
    if (s.starts_with('+')) s.remove_prefix(1);
    int32_t out = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // "10s" and "2.5" stop before their end and fail, and a number too large for int32_t fails
    // through ec.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || out < 0) return {};
    return out;
}

std::string BadTime(std::string_view s) {
    return "the time \"" + std::string(s) + "\" is not a whole number of seconds";
}

// Puts the text check's finding in the form of an import fault. Both readers call it before they
// split anything.
std::optional<ImportFault> NotText(std::string_view text) {
    if (auto fault = FindTextFault(text))
        return ImportFault{"line " + std::to_string(fault->line), fault->reason};
    return {};
}

}  // namespace

QuestionImport ImportQuestionList(std::string_view text) {
    // Left in place, the mark would become part of the first question or the first header name.
    if (text.starts_with(kBom)) text.remove_prefix(3);
    QuestionImport out;
    if (auto fault = NotText(text)) {
        out.faults.push_back(*fault);
        return out;
    }
    size_t pos = 0, number = 0;
    while (pos < text.size()) {
        const size_t eol = text.find_first_of("\r\n", pos);
        const std::string_view line =
            text.substr(pos, eol == std::string_view::npos ? eol : eol - pos);
        // "\r\n" is stepped over as one line end, a lone "\r" or "\n" as one too. In "a\r\nb" the
        // end is found at 1 and the next line starts at 3.
        pos = eol == std::string_view::npos ? text.size()
                                            : eol + (text.compare(eol, 2, "\r\n") == 0 ? 2 : 1);
        // Counted before blank lines are skipped, so the numbers match those in an editor.
        ++number;
        if (Trim(line).empty()) continue;
        std::array<std::string_view, kFields> f;
        const size_t fields = SplitQuestionLine(line, f);
        const std::string where = "line " + std::to_string(number);
        if (fields < kFields) {
            out.faults.push_back({where, "has " + std::to_string(fields) +
                                             (fields == 1 ? " field" : " fields") +
                                             ", not \"question|answer1|answer2|answer3|answer4|"
                                             "time\""});
            continue;
        }
        const auto time = ParseTime(f[5]);
        if (!time) {
            out.faults.push_back({where, BadTime(f[5])});
            continue;
        }
        // The fields are views into the text, so they are copied into strings the question owns.
        out.questions.push_back({std::string(f[0]), std::string(f[1]), std::string(f[2]),
                                 std::string(f[3]), std::string(f[4]), *time});
    }
    return out;
}

namespace {

enum class Column { Question, Right, Other, Time };

// Lower-cased ASCII, inner blanks as one space, a trailing number or ":" dropped ("Other answer
// 2" and "other answer:" both name the other answers).
std::string HeaderKey(std::string_view cell) {
    std::string key;
    for (char c : Trim(cell)) {
        if (c == ' ' || c == '\t') {
            if (!key.empty() && key.back() != ' ') key += ' ';
            continue;
        }
        // Only ASCII letters are changed; the bytes of Arabic names pass through as they are.
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // Takes these characters off in any order: " Other  Answer 2:" becomes "other answer 2:", then
    // "other answer". A cell of digits alone ends up empty and matches no name.
    while (!key.empty() &&
           (key.back() == ':' || key.back() == ' ' || (key.back() >= '0' && key.back() <= '9')))
        key.pop_back();
    return key;
}

std::optional<Column> HeaderColumn(std::string_view cell) {
    struct Name {
        const char* key;
        Column column;
    };
    // Keys must be written as HeaderKey leaves them: lower case, single spaces, no number or colon
    // at the end. Arabic spellings with and without the hamza need entries of their own, since the
    // key does not merge them.
    static constexpr Name kNames[] = {
        {"question", Column::Question},
        {"السؤال", Column::Question},
        {"سؤال", Column::Question},
        {"right answer", Column::Right},
        {"correct answer", Column::Right},
        {"answer", Column::Right},
        {"الإجابة الصحيحة", Column::Right},
        {"الاجابة الصحيحة", Column::Right},
        {"الجواب الصحيح", Column::Right},
        {"other answer", Column::Other},
        {"other answers", Column::Other},
        {"wrong answer", Column::Other},
        {"wrong answers", Column::Other},
        {"إجابة أخرى", Column::Other},
        {"إجابات أخرى", Column::Other},
        {"اجابة اخرى", Column::Other},
        {"إجابة خاطئة", Column::Other},
        {"time", Column::Time},
        {"seconds", Column::Time},
        {"time (seconds)", Column::Time},
        {"الوقت", Column::Time},
        {"الزمن", Column::Time},
    };
    const std::string key = HeaderKey(cell);
    for (const Name& n : kNames)
        if (key == n.key) return n.column;
    return {};
}

// The rows as libcsv reads them, each with its number as a spreadsheet counts rows.
struct Rows {
    std::vector<std::pair<size_t, std::vector<std::string>>> rows;
    // The row being read; OnRowEnd moves it into rows once it is complete.
    std::vector<std::string> cells;
    // The number of the row being read, not of the last one finished, so a parse error can name
    // it.
    size_t number = 1;
    // The character that ended the last row, or 0 once the "\n" of a "\r\n" has been taken.
    int lastEnd = 0;
};

void OnCell(void* data, size_t size, void* rows) {
    // Copied by size at once: libcsv reuses its buffer for the next cell and puts no terminator
    // after this one.
    static_cast<Rows*>(rows)->cells.emplace_back(static_cast<const char*>(data), size);
}

// Every unquoted line end is reported, so blank rows keep the numbering; "\r\n" is one end.
void OnRowEnd(int end, void* data) {
    auto* r = static_cast<Rows*>(data);
    // For "a\r\n\n" the "\r" files row 1, the first "\n" is ignored here and the second counts as
    // blank row 2. Resetting lastEnd is what lets that second one count.
    if (end == '\n' && r->lastEnd == '\r' && r->cells.empty()) {
        r->lastEnd = 0;
        return;
    }
    r->lastEnd = end;
    // A row with no cells counts as blank, and so does one of separators only, such as ",,,".
    const bool blank = std::all_of(r->cells.begin(), r->cells.end(),
                                   [](const std::string& c) { return Trim(c).empty(); });
    if (!blank) r->rows.emplace_back(r->number, std::move(r->cells));
    // A moved-from vector has no promised content, so it is cleared before the next row.
    r->cells.clear();
    ++r->number;
}

int NoSpace(unsigned char) {
    return 0;
}  // cells are kept as typed; only the time is trimmed

// The separator the first row uses most, outside quotes; a comma when it uses none.
unsigned char DetectDelimiter(std::string_view text) {
    size_t comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (char c : text) {
        // A doubled quote inside a cell flips this twice and changes nothing. Line ends inside
        // quotes do not end the first row, as they are passed over before the break.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n' || c == '\r') break;
        comma += c == ',';
        semicolon += c == ';';
        tab += c == '\t';
    }
    // A comma wins any tie, and a tab wins over an equal number of semicolons. "a;b;c,d" has two
    // semicolons and one comma, so it is split at semicolons.
    if (tab > comma && tab >= semicolon) return '\t';
    if (semicolon > comma) return ';';
    return ',';
}

}  // namespace

QuestionImport ImportQuestionCsv(std::string_view text, int32_t defaultTime) {
    if (text.starts_with(kBom)) text.remove_prefix(3);
    QuestionImport out;
    if (auto fault = NotText(text)) {
        out.faults.push_back(*fault);
        return out;
    }
    Rows rows;
    csv_parser parser;
    // The strict flags make a stray quote or one left open an error, where libcsv would otherwise
    // accept it; the last flag reports empty lines too, which the row numbers rely on.
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) {
        out.faults.push_back({"row 1", "out of memory"});
        return out;
    }
    csv_set_delim(&parser, DetectDelimiter(text));
    csv_set_space_func(&parser, NoSpace);
    const size_t read = csv_parse(&parser, text.data(), text.size(), OnCell, OnRowEnd, &rows);
    // csv_fini hands over a last row that has no line end, and finds a quote still open. It runs
    // only when the whole text was parsed.
    const bool whole = read == text.size() && csv_fini(&parser, OnCell, OnRowEnd, &rows) == 0;
    // Read before csv_free, while the parser still holds its state.
    const int error = csv_error(&parser);
    csv_free(&parser);
    if (!whole) {
        // A quote left open swallows the line ends after it, so the number is still that of the
        // row where it was opened.
        const std::string where = "row " + std::to_string(rows.number);
        out.faults.push_back({where, error == CSV_EPARSE
                                         ? "a quote is not closed, or stands inside a cell "
                                           "that does not start with one"
                                         : csv_strerror(error)});
        return out;
    }

    // Columns by the names of a header (a first row naming the question column), or by position:
    // question, right answer, the other answers, and the time last.
    std::vector<Column> header;
    auto row = rows.rows.begin();
    // This is the first row that is not blank, since OnRowEnd left the blank ones out. One cell
    // naming the question column is enough to make it a header.
    if (row != rows.rows.end() &&
        std::any_of(row->second.begin(), row->second.end(), [](const std::string& cell) {
            return HeaderColumn(cell) == Column::Question;
        })) {
        for (const std::string& cell : row->second) {
            auto column = HeaderColumn(cell);
            // An unknown column ends the import, because no row after it could be assigned with
            // certainty.
            if (!column) {
                out.faults.push_back({"row " + std::to_string(row->first),
                                      "the column \"" + cell +
                                          "\" is not question, right answer, other answer or "
                                          "time"});
                return out;
            }
            header.push_back(*column);
        }
        ++row;
    }
    for (; row != rows.rows.end(); ++row) {
        const std::string where = "row " + std::to_string(row->first);
        const std::vector<std::string>& cells = row->second;
        std::vector<Column> columns = header;
        if (columns.empty()) {
            if (cells.size() < 4 || cells.size() > kFields) {
                out.faults.push_back({where, "has " + std::to_string(cells.size()) +
                                                 (cells.size() == 1 ? " column" : " columns") +
                                                 ", not question, right answer, one to three other "
                                                 "answers and time"});
                continue;
            }
            // Everything starts as another answer, then the fixed places are set: five cells
            // become question, right, other, other, time.
            columns.assign(cells.size(), Column::Other);
            columns.front() = Column::Question;
            columns[1] = Column::Right;
            columns.back() = Column::Time;
        } else if (cells.size() > columns.size() &&
                   std::any_of(cells.begin() + static_cast<long>(columns.size()), cells.end(),
                               [](const std::string& c) { return !Trim(c).empty(); })) {
            // Extra cells that are blank are let through, and the loop below stops at the header's
            // last column.
            out.faults.push_back({where, "has more cells than the header has columns"});
            continue;
        }
        std::string question, right, time;
        std::vector<std::string> others;
        // A row shorter than the header leaves its missing fields empty; they then meet the checks
        // below, or the default in the case of the time.
        for (size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
            switch (columns[i]) {
                case Column::Question:
                    question = cells[i];
                    break;
                case Column::Right:
                    right = cells[i];
                    break;
                case Column::Time:
                    time = cells[i];
                    break;
                case Column::Other:
                    // Blank answers are dropped, so the rest close up: a blank followed by "B"
                    // makes "B" the first other answer.
                    if (!Trim(cells[i]).empty()) others.push_back(cells[i]);
                    break;
            }
        }
        // No value here means the time was given but could not be read; an empty one takes the
        // default.
        std::optional<int32_t> seconds = Trim(time).empty() ? defaultTime : ParseTime(time);
        // Holds the first reason that applies, so a row gets one fault even if several things are
        // wrong.
        std::string why;
        if (Trim(question).empty())
            why = "the question is empty";
        else if (Trim(right).empty())
            why = "the right answer is empty";
        else if (others.empty())
            why = "has no other answer (a question needs one to three)";
        else if (others.size() > 3)
            why = "has " + std::to_string(others.size()) + " other answers; at most three fit";
        else if (!seconds)
            why = BadTime(time);
        if (!why.empty()) {
            out.faults.push_back({where, why});
            continue;
        }
        // Pads with empty answers up to three; it cannot cut any off, since more than three was
        // refused above.
        others.resize(3);
        out.questions.push_back({question, right, others[0], others[1], others[2], *seconds});
    }
    return out;
}

bool IsCsvName(std::string_view name) {
    // Without this, size() - 4 would wrap round for a shorter name.
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return tail == ".csv";
}

}  // namespace qm
