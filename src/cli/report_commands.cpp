// `report show | export | csv`: reports (".rpt", a list of Player_data) for teachers, for
// scripts and for spreadsheets.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/score.h"
#include "base/utf8.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "questions/stored_files.h"

namespace qm::cli {
namespace {

std::optional<std::vector<Player_data>> LoadReport(const std::string& path) {
    auto bytes = LoadInput(path);
    if (!bytes) return std::nullopt;
    auto report = ReadReport(*bytes);
    if (!report) {
        PrintRefused(path, report.error());
        return std::nullopt;
    }
    return std::move(*report);
}

struct StudentResult {
    size_t right = 0, total = 0;
};

StudentResult ResultOf(const Player_data& p) {
    StudentResult r;
    if (!p.Questions) return r;
    r.total = p.Questions->size();
    for (const Question_form& q : *p.Questions) r.right += IsRightAnswer(q.score);
    return r;
}

std::string OrNone(const NullableText& t, const char* none) {
    return TextOrEmpty(t).empty() ? none : *t;
}

std::string ReadableReport(const std::vector<Player_data>& players) {
    std::string s =
        std::to_string(players.size()) + (players.size() == 1 ? " student\n" : " students\n");
    for (const Player_data& p : players) {
        StudentResult r = ResultOf(p);
        s += "\n" + OrNone(p.name, "(no name)") + " (id " + std::to_string(p.id) +
             "): " + std::to_string(r.right) + "/" + std::to_string(r.total) + "\n";
        if (r.total == 0) s += "  no answers\n";
        size_t n = 0;
        if (p.Questions) {
            for (const Question_form& q : *p.Questions) {
                s += "  " + std::to_string(++n) + ". " + TextOrEmpty(q.question) + "\n";
                s += "     right answer: " + TextOrEmpty(q.rightAnswer) +
                     "    answer: " + OrNone(q.myAnswer, "(none)") +
                     "    points: " + std::to_string(q.score) + "\n";
            }
        }
    }
    return s;
}

nlohmann::ordered_json JsonText(const NullableText& t) {
    return t ? nlohmann::ordered_json(*t) : nullptr;
}

// Null texts and a null answers list stay null, so scripts can tell them from empty ones.
std::string JsonReport(const std::vector<Player_data>& players) {
    nlohmann::ordered_json students = nlohmann::ordered_json::array();
    for (const Player_data& p : players) {
        StudentResult r = ResultOf(p);
        nlohmann::ordered_json answers = nullptr;
        if (p.Questions) {
            answers = nlohmann::ordered_json::array();
            for (const Question_form& q : *p.Questions) {
                nlohmann::ordered_json answer = nlohmann::ordered_json::object();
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
        students.push_back({{"id", p.id},
                            {"name", JsonText(p.name)},
                            {"right", r.right},
                            {"total", r.total},
                            {"answers", answers}});
    }
    nlohmann::ordered_json doc = {{"students", students}};
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069): in a cell they can make
// a student's name or answer show as something else.
std::string WithoutBidiControls(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const Utf8Sequence seq = DecodeUtf8(s, i);
        const char32_t c = seq.codePoint;
        const bool control = seq.valid && ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069));
        if (!control) out.append(s, i, seq.size);
        i += seq.size;
    }
    return out;
}

// One text cell of RFC 4180. A cell that a spreadsheet would take for a formula gets a leading
// apostrophe: answers come from students' devices and must not run as formulas.
std::string CsvText(const NullableText& t) {
    std::string cell = WithoutBidiControls(TextOrEmpty(t));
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

// UTF-8 with a byte-order mark so spreadsheet programs pick the right encoding; CRLF rows.
// Points are written by us as plain integers, so -10 stays a number and is not escaped.
std::string CsvReport(const std::vector<Player_data>& players) {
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

int Show(const std::string& path, bool json) {
    auto report = LoadReport(path);
    if (!report) return kExitFileError;
    std::cout << (json ? JsonReport(*report) : ReadableReport(*report));
    return kExitOk;
}

int Export(const std::string& path, const std::string& out) {
    if (OutputIsInput(path, out)) return kExitUsage;
    auto report = LoadReport(path);
    if (!report) return kExitFileError;
    return SaveOutput(out, FormatReportExport(*report)) ? kExitOk : kExitFileError;
}

int Csv(const std::string& path, const std::string& out) {
    if (OutputIsInput(path, out)) return kExitUsage;
    auto report = LoadReport(path);
    if (!report) return kExitFileError;
    return SaveOutput(out, CsvReport(*report)) ? kExitOk : kExitFileError;
}

}  // namespace

void AddReportCommands(CLI::App& app, CommandStatus& status) {
    CLI::App* group = app.add_subcommand("report", "Reports of networked quizzes (.rpt)");
    group->require_subcommand(1);

    struct Options {
        std::string file, out;
        bool json = false;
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
}

}  // namespace qm::cli
