// `questions show | import | export`: question files (".qen", a list of Btn_Data) and question
// banks ("file.db", a list of Question_Data) to and from the text question list.
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "questions/question_import.h"
#include "questions/stored_files.h"

namespace qm::cli {
namespace {

// The questions of a question file or a bank, whichever the stream's root says it is.
Result<std::vector<Question_Data>> LoadQuestions(const std::string& path) {
    // The bytes are read first and their kind is decided from the content, so the file's extension
    // plays no part here.
    auto bytes = QM_TRY(LoadInput(path));
    auto stored = ReadStoredQuestions(bytes);
    if (!stored) return Refused(path, stored.error());
    // A report is decoded without an error, so it has to be turned away by its kind; otherwise the
    // callers would go on with it as if it were a list of questions.
    if (stored->kind == StreamKind::Report)
        return Refused(path, "holds a report, not a question file or a question bank");
    // The vector is a member of the decoded result, which a plain return would copy; the move
    // hands over the list without duplicating it.
    return std::move(stored->questions);
}

// The whole file is decoded before the first line is printed, so a file that fails to load puts
// nothing on standard output.
int Show(const std::string& path) {
    auto list = LoadQuestions(path);
    if (!list) return Fail(list, kExitFileError);
    // Through one buffer of a fixed size: a large bank's text is never held whole.
    constexpr size_t kChunk = 64 * 1024;
    std::string buffer;
    // The buffer is written out once it reaches 64 KiB, so before an append it holds less than
    // that. Twice the size leaves room for one more line of up to 64 KiB without a reallocation.
    buffer.reserve(2 * kChunk);
    for (const Question_Data& q : *list) {
        AppendQuestionLine(buffer, q);
        buffer += '\n';
        if (buffer.size() < kChunk) continue;
        std::cout.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        buffer.clear();
    }
    // Writes what the loop left behind, always less than one chunk. A short list of, say, 2 KiB is
    // written here alone.
    std::cout.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // A failed write leaves the stream in a failed state, so this one test after the flush covers
    // the writes in the loop too, for example when the disk is full.
    if (std::cout.flush()) return kExitOk;
    std::cerr << "the questions could not be written to the output\n";
    return kExitFileError;
}

// The text list has no escaping: say which questions would come back split.
void WarnOfSplits(const std::string& out, const std::vector<Question_Data>& list) {
    std::vector<size_t> split = QuestionsTheListSplits(list);
    if (split.empty()) return;
    std::string which = split.size() == 1 ? "question " : "questions ";
    // The comma goes before each number but the first: entries 3 and 7 give "questions 3, 7", and
    // a single 3 gives "question 3".
    for (size_t i = 0; i < split.size(); ++i) which += (i ? ", " : "") + std::to_string(split[i]);
    Warn(which + " hold a line break or \"|\"; the text list cannot hold them, so importing " +
         out + " again would split them");
}

// Paths are checked before anything is loaded, and a clash counts as a usage error; failures to
// load or save count as file errors.
int Export(const std::string& path, const std::string& out) {
    if (auto distinct = DistinctOutput(path, out); !distinct) return Fail(distinct, kExitUsage);
    auto list = LoadQuestions(path);
    if (!list) return Fail(list, kExitFileError);
    // Only a warning: the export goes on and can still end with kExitOk. It comes before the save,
    // so it is shown even if the save then fails.
    WarnOfSplits(out, *list);
    if (auto saved = SaveOutput(out, FormatQuestionList(*list)); !saved)
        return Fail(saved, kExitFileError);
    // Written to standard output, the list is the whole output.
    if (out != kStandardStream)
        Say("exported " + std::to_string(list->size()) + " questions to " + out);
    return kExitOk;
}

// Runs in stages that each end the command on failure: check the paths, load, parse, reject
// faults, reject an empty list, encode, save. SaveOutput is reached only when the whole input has
// been accepted.
int Import(const std::string& in, const std::string& out, bool bank, bool allowEmpty, bool csv,
           int32_t time) {
    if (auto distinct = DistinctOutput(in, out); !distinct) return Fail(distinct, kExitUsage);
    auto bytes = LoadInput(in);
    if (!bytes) return Fail(bytes, kExitFileError);
    // A view into the loaded bytes, not a copy, so bytes has to stay alive and unchanged while the
    // text is parsed.
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // The flag can only turn CSV reading on. A name that IsCsvName accepts is read as CSV even
    // without --csv.
    csv = csv || IsCsvName(in);
    // The default time is passed to the CSV reader alone; --time has no effect on a text list.
    QuestionImport read = csv ? ImportQuestionCsv(text, time) : ImportQuestionList(text);
    // All or nothing: a half-imported list would look like a whole one in the game.
    if (!read.faults.empty()) {
        // Reports every fault, not just the first, so the list can be corrected in one go. With
        // two faults, the first line ends after its reason and the second adds "; nothing was
        // written".
        for (size_t i = 0; i < read.faults.size(); ++i)
            std::cerr << in << " " << read.faults[i].where << ": " << read.faults[i].reason
                      << (i + 1 == read.faults.size() ? "; nothing was written\n" : "\n");
        return kExitFileError;
    }
    const std::vector<Question_Data>& list = read.questions;
    // An input without faults can still hold no questions. Stopping here keeps an empty input from
    // replacing an existing output unless the caller asked for that.
    if (list.empty() && !allowEmpty) {
        std::cerr << in
                  << ": no questions to import; nothing was written (--allow-empty writes a "
                     "file without questions)\n";
        return kExitFileError;
    }

    std::vector<uint8_t> stream;
    // A bank stores Question_Data as parsed, while a question file stores Btn_Data, so that branch
    // first converts each question, keeping the order.
    if (bank) {
        stream = WriteQuestionBank(list);
    } else {
        std::vector<Btn_Data> file;
        file.reserve(list.size());
        for (const Question_Data& q : list) file.push_back(ToBtnData(q));
        stream = WriteQuestionFile(file);
    }
    if (auto saved = SaveOutput(out, stream); !saved) return Fail(saved, kExitFileError);
    if (out != kStandardStream)
        Say("imported " + std::to_string(list.size()) + " questions into " + out);
    return kExitOk;
}

}  // namespace

void AddQuestionCommands(CLI::App& app, CommandStatus& status) {
    CLI::App* group = app.add_subcommand("questions", "Question files (.qen) and question banks");
    group->require_subcommand(1);

    // One set of options serves all three subcommands. They can share fields because exactly one
    // subcommand of the group is accepted per run; FILE and LIST both land in file.
    struct Options {
        std::string file, out;
        bool bank = false, allowEmpty = false, csv = false;
        int32_t time = kDefaultImportTime;
    };
    // The options and callbacks hold on to these fields after this function has returned, since
    // parsing happens later. Each callback's copy of the shared pointer keeps them alive until
    // then.
    auto opt = std::make_shared<Options>();

    CLI::App* show = group->add_subcommand(
        "show", "Print the questions of a question file or a bank, one text line each");
    show->add_option("FILE", opt->file, "Question file or question bank")->required();
    show->callback([&status, opt] { status.exit = Show(opt->file); });

    CLI::App* import = group->add_subcommand(
        "import",
        "Make a question file (or with --bank, a question bank) from a text list or a CSV");
    import
        ->add_option("LIST", opt->file,
                     "Text list (question|answer1|...|answer4|time per line) or, named .csv, "
                     "rows of question, right answer, 1-3 other answers, time")
        ->required();
    import->add_flag("--csv", opt->csv, "Read LIST as CSV whatever its name");
    import->add_option("--time", opt->time, "Seconds for a CSV row with an empty time")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    import->add_option("-o,--output", opt->out, "File to write")->required();
    import->add_flag("--bank", opt->bank, "Write a question bank instead of a question file");
    import->add_flag("--allow-empty", opt->allowEmpty,
                     "Write the file even when the list holds no questions");
    import->callback(
        [&status, opt] { status.exit =
            Import(opt->file, opt->out, opt->bank, opt->allowEmpty, opt->csv, opt->time);
});

// The variable is called exp because export is a C++ keyword.
CLI::App* exp = group->add_subcommand("export", "Write the text list of a question file or a bank");
exp->add_option("FILE", opt->file, "Question file or question bank")->required();
exp->add_option("-o,--output", opt->out, "Text file to write")->required();
exp->callback([&status, opt] { status.exit = Export(opt->file, opt->out); });
}  // namespace qm::cli

}  // namespace qm::cli
