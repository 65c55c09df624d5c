// `report show | export | csv | questions | pdf`: reports (".rpt", a list of Player_data) for
// teachers, for scripts and for spreadsheets.
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/score.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "print/report_pdf.h"
#include "questions/report_export.h"
#include "questions/report_questions.h"
#include "questions/stored_files.h"

namespace qm::cli {
namespace {

// Decodes a report once per run and turns it into readable text, JSON, CSV, a per-question summary
// or a PDF. Each subcommand gets its players from LoadReport. Show and Questions gather text in a
// string that Flush writes to standard output piece by piece, and they need a forced Flush at the
// end or the last piece is lost. Export, Csv and Pdf instead check the two paths before loading,
// build the whole result and hand it to SaveOutput. AddReportCommands binds the subcommands to
// these functions, whose return value becomes the exit code.
Result<std::vector<Player_data>> LoadReport(const std::string& path) {
    auto bytes = QM_TRY(LoadInput(path));
    auto report = ReadReport(bytes);
    if (!report) return Refused(path, report.error());
    return report;
}

// right counts a subset of the answers in total, so it is never larger; both stay 0 for a student
// without answers.
struct StudentResult {
    size_t right = 0, total = 0;
};

// Judges each answer by its recorded points through IsRightAnswer, not by comparing texts. Each
// test adds 0 or 1, so three answers of which two pass give 2/3.
StudentResult ResultOf(const Player_data& p) {
    StudentResult r;
    if (!p.Questions) return r;
    r.total = p.Questions->size();
    for (const Question_form& q : *p.Questions) r.right += IsRightAnswer(q.score);
    return r;
}

// Null and empty texts both become the placeholder, which suits a human reader; the JSON output
// goes through JsonText, which keeps them apart.
std::string OrNone(const NullableText& t, const char* none) {
    return t && !t->empty() ? std::string(*t) : std::string(none);
}

// Output goes out in pieces of about this size: a large report's text is several times its file,
// so it is never held whole.
constexpr size_t kOutputPiece = 64 * 1024;

// Cheap to call after every append, since it does nothing below 64 KiB. The size is tested after
// the append, so a piece can exceed the limit by the text added last. The string is empty after a
// write, so callers may only append to it.
void Flush(std::string& s, bool always = false) {
    if (!always && s.size() < kOutputPiece) return;
    std::cout.write(s.data(), static_cast<std::streamsize>(s.size()));
    s.clear();
}

// Starts with a blank line and a heading such as "(no name) (id 3): 2/3", then lists the answers
// numbered from 1.
void AppendReadable(std::string& s, const Player_data& p) {
    StudentResult r = ResultOf(p);
    s += "\n" + OrNone(p.name, "(no name)") + " (id " + std::to_string(p.id) +
         "): " + std::to_string(r.right) + "/" + std::to_string(r.total) + "\n";
    if (r.total == 0) s += "  no answers\n";
    size_t n = 0;
    // A null list and an empty one both get the "no answers" line above; this return only keeps
    // the loop from dereferencing null.
    if (!p.Questions) return;
    for (const Question_form& q : *p.Questions) {
        s += "  " + std::to_string(++n) + ". " + TextOrEmpty(q.question) + "\n";
        s += "     right answer: " + TextOrEmpty(q.rightAnswer) +
             "    answer: " + OrNone(q.myAnswer, "(none)") +
             "    points: " + std::to_string(q.score) + "\n";
        // Flushing per answer keeps the string small even when a single student has a very long
        // list.
        Flush(s);
    }
}

void PrintReadable(const std::vector<Player_data>& players) {
    std::string s =
        std::to_string(players.size()) + (players.size() == 1 ? " student\n" : " students\n");
    for (const Player_data& p : players) {
        AppendReadable(s, p);
        // Students without answers never reach the flush inside AppendReadable, so a long run of
        // them is written out here.
        Flush(s);
    }
    Flush(s, true);
}

// A null text becomes JSON null and an empty one becomes "".
nlohmann::ordered_json JsonText(const NullableText& t) {
    return t ? nlohmann::ordered_json(*t) : nullptr;
}

nlohmann::ordered_json JsonStudent(const Player_data& p) {
    StudentResult r = ResultOf(p);
    // Stays null when the student has no list at all; an existing but empty list becomes []
    // instead.
    nlohmann::ordered_json answers = nullptr;
    if (p.Questions) {
        answers = nlohmann::ordered_json::array();
        for (const Question_form& q : *p.Questions) {
            nlohmann::ordered_json answer = nlohmann::ordered_json::object();
            // The keys and their order come from the record's member list, so a member added there
            // appears in the JSON without a change here. Texts need their own branch because they
            // may be null; the choice is made at compile time for each member.
            ForEachMember<Question_form>([&](const auto& member) {
                const auto& field = q.*(member.ptr);
                if constexpr (kIsNullableText<decltype(field)>)
                    answer[std::string(member.name)] = JsonText(field);
                else
                    answer[std::string(member.name)] = field;
            });
            answers.push_back(std::move(answer));
        }
    }
    // The library reads a braced list of pairs that each start with a string as an object, and
    // ordered_json keeps the keys in the order given here.
    return {{"id", p.id},
            {"name", JsonText(p.name)},
            {"right", r.right},
            {"total", r.total},
            {"answers", answers}};
}

// Null texts and a null answers list stay null, so scripts can tell them from empty ones. The
// document is {"students": [...]} as dump(2) lays it out, made one student at a time.
void PrintJson(const std::vector<Player_data>& players) {
    // dump(2) puts an empty array on one line as [], which the code below would spread over two.
    if (players.empty()) {
        std::cout << "{\n  \"students\": []\n}\n";
        return;
    }
    std::string s = "{\n  \"students\": [\n";
    for (size_t i = 0; i < players.size(); ++i) {
        // Bytes that are not valid UTF-8 are replaced by U+FFFD; with the library's default
        // handler, dump would throw on them. The false leaves non-ASCII letters as they are
        // instead of escaping them.
        const std::string student =
            JsonStudent(players[i])
                .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        // The student sits two levels deep: four more spaces on each of its lines.
        s += "    ";
        // Line breaks inside texts are escaped by dump, so each '\n' met here belongs to the
        // layout and the added spaces never alter a text.
        for (char c : student) {
            s += c;
            if (c == '\n') s += "    ";
        }
        // JSON allows no trailing comma: of two students, the first ends with ",\n" and the second
        // with "\n" alone.
        s += i + 1 < players.size() ? ",\n" : "\n";
        Flush(s);
    }
    s += "  ]\n}\n";
    Flush(s, true);
}

int Show(const std::string& path, bool json) {
    auto report = LoadReport(path);
    if (!report) return Fail(report, kExitFileError);
    if (json) {
        PrintJson(*report);
    } else {
        PrintReadable(*report);
    }
    return kExitOk;
}

// The formatted text goes to SaveOutput in one call, so nothing is saved when the report fails to
// load.
int Export(const std::string& path, const std::string& out) {
    if (auto distinct = DistinctOutput(path, out); !distinct) return Fail(distinct, kExitUsage);
    auto report = LoadReport(path);
    if (!report) return Fail(report, kExitFileError);
    auto saved = SaveOutput(out, FormatReportExport(*report));
    return saved ? kExitOk : Fail(saved, kExitFileError);
}

int Csv(const std::string& path, const std::string& out) {
    if (auto distinct = DistinctOutput(path, out); !distinct) return Fail(distinct, kExitUsage);
    auto report = LoadReport(path);
    if (!report) return Fail(report, kExitFileError);
    auto saved = SaveOutput(out, FormatReportCsv(*report));
    return saved ? kExitOk : Fail(saved, kExitFileError);
}

// The share right is given against all who were asked, with the number who answered beside it.
// With 10 asked and 8 answered, the tallies are followed by "(no answer): 2".
void AppendQuestion(std::string& s, size_t n, const QuestionStats& q) {
    s += "\n" + std::to_string(n) + ". " + q.question + "\n";
    s += "   " + std::to_string(q.PercentRight()) + "% right (" + std::to_string(q.right) + " of " +
         std::to_string(q.asked) + ", " + std::to_string(q.answered) + " answered)\n";
    s += "   right answer: " + q.rightAnswer + "\n";
    for (const AnswerTally& a : q.answers) {
        // Both prefixes are five characters wide, so the answers line up whether or not they carry
        // the star of a right one. An empty answer that was tallied shows as "(empty)", apart from
        // the "(no answer)" line.
        s += std::string(a.right ? "   * " : "     ") + (a.answer.empty() ? "(empty)" : a.answer) +
             ": " + std::to_string(a.count) + "\n";
    }
    if (q.asked > q.answered)
        s += "     (no answer): " + std::to_string(q.asked - q.answered) + "\n";
}

int Questions(const std::string& path, bool csv) {
    auto report = LoadReport(path);
    if (!report) return Fail(report, kExitFileError);
    // The order is set by ReportByQuestion; the code below numbers the questions as they come and
    // does not sort them.
    const auto questions = ReportByQuestion(*report);
    std::string s;
    if (csv) {
        s = FormatQuestionsCsv(questions);
    } else {
        s = std::to_string(questions.size()) +
            (questions.size() == 1 ? " question" : " questions") + ", hardest first\n";
        size_t n = 0;
        for (const QuestionStats& q : questions) {
            AppendQuestion(s, ++n, q);
            Flush(s);
        }
    }
    // The CSV text has not been flushed at all before this point, and the readable text may have a
    // remainder below 64 KiB, so both need the forced write.
    Flush(s, true);
    return kExitOk;
}

int Pdf(const std::string& path, const std::string& out, bool arabic) {
    if (auto distinct = DistinctOutput(path, out); !distinct) return Fail(distinct, kExitUsage);
    auto report = LoadReport(path);
    if (!report) return Fail(report, kExitFileError);
    // The report's file name without folder and extension is passed along: "reports/class3.rpt"
    // gives "class3".
    auto pdf = ReportPdf(*report, {std::filesystem::path(path).stem().string(), arabic});
    // Building the PDF can fail, unlike the text formats, so the result is checked before
    // SaveOutput is called and a failure leaves the output unwritten.
    if (!pdf) return Fail(pdf, kExitFileError);
    auto saved = SaveOutput(out, *pdf);
    return saved ? kExitOk : Fail(saved, kExitFileError);
}

}  // namespace

void AddReportCommands(CLI::App& app, CommandStatus& status) {
    CLI::App* group = app.add_subcommand("report", "Reports of networked quizzes (.rpt)");
    group->require_subcommand(1);

    // The subcommands share these fields, as one run accepts exactly one of them. json is read
    // only by show, csv only by questions and arabic only by pdf.
    struct Options {
        std::string file, out;
        bool json = false, csv = false, arabic = false;
    };
    auto opt = std::make_shared<Options>();

    CLI::App* show = group->add_subcommand("show", "Print the students, results and answers");
    show->add_option("FILE", opt->file, "Report file")->required();
    show->add_flag("--json", opt->json, "Print JSON; null texts and answer lists stay null");
    show->callback([&status, opt] { status.exit = Show(opt->file, opt->json); });

    CLI::App* exp = group->add_subcommand(
        "export", "Write the text export: one \"name : right/total\" line per student");
    exp->add_option("FILE", opt->file, "Report file")->required();
    exp->add_option("-o,--output", opt->out, "Text file to write")->required();
    exp->callback([&status, opt] { status.exit = Export(opt->file, opt->out); });

    CLI::App* csv = group->add_subcommand(
        "csv",
        "Write one spreadsheet row per answer (one with empty answer cells for a student "
        "without answers): student, question, right answer, answer, points");
    csv->add_option("FILE", opt->file, "Report file")->required();
    csv->add_option("-o,--output", opt->out, "CSV file to write")->required();
    csv->callback([&status, opt] { status.exit = Csv(opt->file, opt->out); });

    CLI::App* questions = group->add_subcommand(
        "questions",
        "Print each question with its share right and the count of each answer, hardest first");
    questions->add_option("FILE", opt->file, "Report file")->required();
    // Not the same as the csv subcommand: this flag gives one row per question on standard output,
    // while that one writes a row per answer to a file.
    questions->add_flag("--csv", opt->csv,
                        "Print CSV: one row per question, then each answer and its count");
    questions->callback([&status, opt] { status.exit = Questions(opt->file, opt->csv); });

    CLI::App* pdf = group->add_subcommand(
        "pdf",
        "Write the report for printing (A4 PDF): results, questions hardest first, each "
        "student's answers");
    pdf->add_option("FILE", opt->file, "Report file")->required();
    pdf->add_option("-o,--output", opt->out, "PDF file to write")->required();
    pdf->add_flag("--arabic", opt->arabic, "Headings in Arabic, pages laid out right to left");
    pdf->callback([&status, opt] { status.exit = Pdf(opt->file, opt->out, opt->arabic); });
}

}  // namespace qm::cli
