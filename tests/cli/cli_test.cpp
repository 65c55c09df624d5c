// quillmark-cli as a user runs it: the built binary on small files written with the library.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/utf8.h"
#include "cli/run_process.h"
#include "engine/files.h"
#include "questions/report_export.h"
#include "questions/stored_files.h"

// The LibreOffice test expects this for its last question, and the CSV cases spell the same 10
// out, so a changed default has to reach both.
constexpr int32_t kDefaultTime = 10;  // an empty CSV time

namespace qm::test {
namespace {

using QList = std::vector<Question_form>;

// The second question holds one null answer and one empty one. Both come out as an empty field, so
// it prints as "Capital?|Paris|||Rome|20".
std::vector<Btn_Data> QuestionFile() {
    return {{"2+2?", "4", "3", "5", "22", 10}, {"Capital?", "Paris", std::nullopt, "", "Rome", 20}};
}

// One record in the bank's format with all of its answers filled. The tests pass it to the same
// commands as the question file to see that both kinds are taken.
std::vector<Question_Data> Bank() {
    return {{"ما عاصمة مصر؟", "القاهرة", "الجيزة", "أسوان", "الأقصر", 30}};
}

// Texts a spreadsheet would take for formulas, and texts that need RFC 4180 quoting.
std::vector<Player_data> Report() {
    // Students 3 and 4 differ only in what is absent: 3 has a null name and a null list, 4 a name
    // and an empty list. The text report shows "no answers" for both, while JSON has to keep null
    // and [] apart.
    return {
        {1, "Teacher",
         std::make_shared<QList>(
             QList{{"2+2?", "4", "4", 10}, {"Capital?", "Paris", "=HYPERLINK(\"x\")", -10}})},
        {2, "-Sam, Jr.", std::make_shared<QList>(QList{{"Say \"hi\"", "+1", "@home\nnow", 10}})},
        {3, std::nullopt, nullptr},
        {4, "Empty", std::make_shared<QList>()},
    };
}

// GoogleTest builds a new fixture object for each test and runs SetUp() on it, so a test may
// overwrite questions.qen without the next one seeing the change.
class CliTest : public ::testing::Test {
  protected:
    // The files are made by the library's writers, not by the tool under test. A failed ASSERT
    // here keeps the test body from running on files that are not there.
    void SetUp() override {
        ASSERT_TRUE(WriteFileAtomic(dir / "questions.qen", WriteQuestionFile(QuestionFile())));
        ASSERT_TRUE(WriteFileAtomic(dir / "bank.db", WriteQuestionBank(Bank())));
        ASSERT_TRUE(WriteFileAtomic(dir / "report.rpt", WriteReport(Report())));
        ASSERT_TRUE(WriteFileAtomic(dir / "garbage.bin", std::string("not a stream at all")));
    }

    // Puts the binary's path in front, so callers start at the subcommand. The list is taken by
    // value because it is changed here; the loops pass their own case's arguments and still use
    // them afterwards.
    ProcessResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), QM_CLI_EXE);
        return RunProcess(args, dir.str());
    }

    // A failed read returns its reason in angle brackets, so a comparison with the expected text
    // fails and prints why.
    std::string Text(const std::string& name) {
        auto t = ReadFileText(dir / name);
        return t ? *t : "<" + t.error() + ">";
    }

    // A file that cannot be read comes back as no bytes, the same as an empty one. Use Text()
    // where the reason matters.
    std::vector<uint8_t> Bytes(const std::string& name) {
        auto b = ReadFileBytes(dir / name);
        return b ? *b : std::vector<uint8_t>{};
    }

    // The tests use `dir / name` directly as a string, in argument lists and joined to messages;
    // str() is the folder itself.
    ScratchDir dir{"qm-cli"};
};

// Neither call says which kind of file it passes; the command has to tell a question file from a
// bank by itself.
TEST_F(CliTest, QuestionsShowPrintsOneLinePerQuestionOfEitherKind) {
    struct Case {
        const char* file;
        std::string expected;
    };
    // Six fields joined by "|", the time last. An absent answer keeps its place: "Paris|||Rome"
    // has answers 2 and 3 empty and Rome still fourth.
    const Case cases[] = {
        {"questions.qen", "2+2?|4|3|5|22|10\nCapital?|Paris|||Rome|20\n"},
        {"bank.db", "ما عاصمة مصر؟|القاهرة|الجيزة|أسوان|الأقصر|30\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ProcessResult r = Cli({"questions", "show", dir / c.file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
    }
}

// The export ends with one more line break than `show` prints: the last question's "20\n" is
// followed by an empty line.
TEST_F(CliTest, QuestionsExportWritesTheTextList) {
    ProcessResult r = Cli({"questions", "export", dir / "questions.qen", "-o", dir / "q.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Text("q.txt"), "2+2?|4|3|5|22|10\nCapital?|Paris|||Rome|20\n\n");

    // The long form of -o, on the other kind of input. The expected text comes from the library's
    // formatter, so this checks the command's wiring and not the layout again.
    r = Cli({"questions", "export", dir / "bank.db", "--output", dir / "b.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Text("b.txt"), FormatQuestionList(Bank()));
}

// The byte-order mark stands in a literal of its own below because a hex escape takes every hex
// digit that follows: "\xBFA" would be read as one escape.
TEST_F(CliTest, QuestionsImportMakesAQuestionFileOrABank) {
    // A byte-order mark and mixed line ends, as files from desktop editors have them.
    ASSERT_TRUE(WriteFileAtomic(dir / "in.txt", std::string("\xEF\xBB\xBF"
                                                            "A?|a|b|c|d|5\r\nB?|x||z|w|7\n\n")));
    // Neither the mark nor the "\r" may end up in a field, and the blank last line is no question.
    // In "B?|x||z|w|7" the gap stays where it is: the second answer is empty, and z and w remain
    // third and fourth.
    const std::vector<Question_Data> expected = {{"A?", "a", "b", "c", "d", 5},
                                                 {"B?", "x", "", "z", "w", 7}};

    ProcessResult r = Cli({"questions", "import", dir / "in.txt", "-o", dir / "out.qen"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A good import has nothing to say on standard error.
    EXPECT_EQ(r.err, "");
    auto file = ReadQuestionFile(Bytes("out.qen"));
    ASSERT_TRUE(file) << file.error();
    ASSERT_EQ(file->size(), 2u);
    // Brings a question file's record to the bank's type, so one expected list serves both kinds
    // of output.
    EXPECT_EQ(ToQuestionData((*file)[0]), expected[0]);
    EXPECT_EQ(ToQuestionData((*file)[1]), expected[1]);

    // The same input again; --bank asks for the other format.
    r = Cli({"questions", "import", dir / "in.txt", "--bank", "-o", dir / "out.db"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto bank = ReadQuestionBank(Bytes("out.db"));
    ASSERT_TRUE(bank) << bank.error();
    EXPECT_EQ(*bank, expected);
}

// The import runs on a second thread because it has to block while this one holds the lock, looks
// at the folder and then lets go.
TEST_F(CliTest, AnImportIntoADataFolderWaitsForTheGamesLockOnIt) {
    ASSERT_TRUE(WriteFileAtomic(dir / "in.txt", std::string("A?|a|b|c|d|5\n")));
    const std::string data = dir / "data";
    std::filesystem::create_directories(data);
    RunningCopyLock game(data);  // a game runs on the folder
    // On the heap so that it can be released in the middle of the test. The lock named game stays
    // until the end, so the import has to succeed while a copy is still running on the folder.
    auto held = std::make_unique<FolderLock>(data);
    // Read while the thread is still running, hence atomic. The plain result r is read only after
    // the join.
    std::atomic<bool> done{false};
    ProcessResult r;
    std::thread import([&] {
        r = Cli({"questions", "import", dir / "in.txt", "--bank", "-o", data + "/file.db"});
        done = true;
    });
    // Time for the import to start and reach the lock. On a slow machine it may not have got that
    // far, which lets the two checks below pass but cannot make them fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(done) << "it wrote while the game held the folder";
    EXPECT_FALSE(PathTaken(data + "/file.db"));
    // Release before joining: the import is waiting for this very lock, so the other order would
    // have each thread wait for the other.
    held.reset();
    import.join();
    ASSERT_EQ(r.status, 0) << r.err;
    auto bank = ReadQuestionBank(ReadFileBytes(data + "/file.db").value());
    ASSERT_TRUE(bank) << bank.error();
    EXPECT_EQ(bank->size(), 1u);
}

// The question file travels over standard output, where one line of summary would corrupt it, so
// reading it back proves that the stream holds the file and nothing else.
TEST_F(CliTest, ADashIsStandardInputAndOutputAndQuietLeavesOnlyErrors) {
    ASSERT_TRUE(WriteFileAtomic(dir / "in.txt", std::string("A?|a|b|c|d|5\nB?|x|y|z|w|7\n")));
    // Text list in, question file out on standard output, read back from standard input.
    ProcessResult made =
        RunProcess({QM_CLI_EXE, "questions", "import", "-", "-o", "-"}, dir.str(), dir / "in.txt");
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(WriteFileAtomic(dir / "piped.qen", made.out));
    auto file = ReadQuestionFile(Bytes("piped.qen"));
    ASSERT_TRUE(file) << file.error() << " (the summary line must not be in the stream)";
    EXPECT_EQ(file->size(), 2u);
    // Standard input has no file name, so the kind of file has to be found from its bytes.
    ProcessResult shown =
        RunProcess({QM_CLI_EXE, "questions", "show", "-"}, dir.str(), dir / "piped.qen");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "A?|a|b|c|d|5\nB?|x|y|z|w|7\n");
    ProcessResult exported = Cli({"questions", "export", dir / "piped.qen", "-o", "-"});
    EXPECT_EQ(exported.status, 0);
    // A search that may match only at position 0, which makes it a test for a prefix. The export
    // adds an empty line after the last question, so the whole output is longer than this text.
    EXPECT_EQ(exported.out.rfind("A?|a|b|c|d|5\nB?|x|y|z|w|7\n", 0), 0u) << exported.out;
    EXPECT_FALSE(PathTaken(dir / "-")) << "no file named -";

    // A warning and a summary, then neither with --quiet (before or after the subcommand).
    ASSERT_TRUE(
        WriteFileAtomic(dir / "split.qen", WriteQuestionFile({{"A|B?", "a", "b", "c", "d", 5}})));
    // "A|B?" holds the list's own separator, which brings the warning. With the list going to a
    // file, standard output is free for the summary.
    ProcessResult loud = Cli({"questions", "export", dir / "split.qen", "-o", dir / "h.txt"});
    EXPECT_NE(loud.err.find("warning: "), std::string::npos);
    EXPECT_NE(loud.out.find("exported 1 questions"), std::string::npos);
    // Both spellings of the option and both places for it: --quiet before the subcommand, -q at
    // the very end.
    for (auto args : {std::vector<std::string>{"--quiet", "questions", "export", dir / "split.qen",
                                               "-o", dir / "h.txt"},
                      std::vector<std::string>{"questions", "export", dir / "split.qen", "-o",
                                               dir / "h.txt", "-q"}}) {
        ProcessResult quiet = Cli(args);
        // Quiet changes what is printed, not the exit status.
        EXPECT_EQ(quiet.status, loud.status);
        EXPECT_EQ(quiet.out, "");
        EXPECT_EQ(quiet.err, "");
    }
    ProcessResult failed = Cli({"--quiet", "questions", "show", dir / "gone.qen"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err, "") << "errors are never quiet";
}

// Each path fails for a different reason, and the message has to be the whole of standard error,
// not just a part of it.
TEST_F(CliTest, WhatIsNotAFileIsNamedForWhatItIs) {
    struct Case {
        std::string path, says;
    };
    // /dev/urandom has no end, so a command that tried to read it whole would never return; it has
    // to be refused for its type first.
    const Case cases[] = {
        {"/dev/urandom", "/dev/urandom is a character device, not a file to read"},
        {dir.str(), dir.str() + " is a folder, not a file to read"},
        {dir / "gone.qen", "File not found! " + (dir / "gone.qen")}};
    for (const Case& c : cases) {
        ProcessResult r = Cli({"questions", "show", c.path});
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_EQ(r.err, c.says + "\n");
    }
}

// All or nothing: every bad line or row is named and the old file stays as it was.
TEST_F(CliTest, QuestionsImportWithABadLineNamesItAndWritesNothing) {
    const std::vector<uint8_t> before = Bytes("questions.qen");
    struct Case {
        const char* kind;
        const char* name;
        std::string input;
        std::string err;
    };
    const Case cases[] = {
        {"a short line among good ones", "in.txt", "A?|a|b|c|d|5\nbroken\n\nC?|a|b|c|d|9\n",
         "@in.txt line 2: has 1 field, not \"question|answer1|answer2|answer3|answer4|time\"; "
         "nothing was written\n"},
        {"two bad lines, after a blank one", "in.txt", "A?|a|b|c|d|5\n\nB?|a|b|c|d|x\nC?|a|b\n",
         "@in.txt line 3: the time \"x\" is not a whole number of seconds\n"
         "@in.txt line 4: has 3 fields, not \"question|answer1|answer2|answer3|answer4|time\"; "
         "nothing was written\n"},
        {"too few columns", "in.csv", "Q?,right,wrong,5\nR?,right,6\n",
         "@in.csv row 2: has 3 columns, not question, right answer, one to three other answers "
         "and time; nothing was written\n"},
        {"too many columns", "in.csv", "Q?,r,a,b,c,d,5\n",
         "@in.csv row 1: has 7 columns, not question, right answer, one to three other answers "
         "and time; nothing was written\n"},
        {"a time that is not a number", "in.csv", "Q?;r;w;5\nR?;r;w;ten\n",
         "@in.csv row 2: the time \"ten\" is not a whole number of seconds; nothing was written\n"},
        {"a negative time", "in.csv", "Q?,r,w,-3\n",
         "@in.csv row 1: the time \"-3\" is not a whole number of seconds; nothing was written\n"},
        {"an empty question, counted past a blank row and a quoted line break", "in.csv",
         "\"Two\nlines\",r,w,5\n\n ,r,w,5\n",
         "@in.csv row 3: the question is empty; nothing was written\n"},
        {"no other answer", "in.csv", "Q?,r,,,,5\n",
         "@in.csv row 1: has no other answer (a question needs one to three); nothing was "
         "written\n"},
        {"an empty right answer", "in.csv", "Q?,,w,5\n",
         "@in.csv row 1: the right answer is empty; nothing was written\n"},
        {"a quote left open", "in.csv", "Q?,r,w,5\n\"R?,r,w,5\n",
         "@in.csv row 2: a quote is not closed, or stands inside a cell that does not start with "
         "one; nothing was written\n"},
        {"an unknown header column", "in.csv", "Question,Right answer,Other answer,Notes\n",
         "@in.csv row 1: the column \"Notes\" is not question, right answer, other answer or "
         "time; nothing was written\n"},
        {"more cells than the header names", "in.csv",
         "Question,Right answer,Other answer\n"
         "Q?,r,w,5\n",
         "@in.csv row 2: has more cells than the header has columns; nothing was written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The name chooses the reader: in.txt is taken as a text list, in.csv as CSV.
        ASSERT_TRUE(WriteFileAtomic(dir / c.name, c.input));
        ProcessResult r = Cli({"questions", "import", dir / c.name, "-o", dir / "questions.qen"});
        EXPECT_EQ(r.status, 1);
        std::string err = c.err;
        // Each pass replaces the first "@" with the folder's path and searches again from the
        // front. The loop ends only as long as that path holds no "@" itself.
        for (size_t at; (at = err.find('@')) != std::string::npos;) err.replace(at, 1, dir / "");
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(Bytes("questions.qen"), before);
    }
}

// What spreadsheets write: separators, quoting, byte-order marks, headers in either language.
TEST_F(CliTest, QuestionsImportReadsASpreadsheetsCsv) {
    struct Case {
        const char* kind;
        std::string input;
        std::vector<std::string> options;
        std::vector<Question_Data> expected;
    };
    // No case names its separator; the command finds it. Blanks stay in the texts ("Q? ", " r")
    // but not in the time, so " 5 " reads as 5. --time fills only an empty time: with 25 given, a
    // typed 0 stays 0. A gap among the other answers closes up, unlike in the text list: ",w"
    // gives w as the first of them.
    const Case cases[] = {
        {"commas, a byte-order mark and CRLF",
         "\xEF\xBB\xBFQ?,r,w1,w2,w3,5\r\nR?,s,v,,,7\r\n",
         {},
         {{"Q?", "r", "w1", "w2", "w3", 5}, {"R?", "s", "v", "", "", 7}}},
        {"semicolons, with commas inside cells",
         "Q, or not?;r,1;w;5\n",
         {},
         {{"Q, or not?", "r,1", "w", "", "", 5}}},
        {"tabs, blanks kept as typed", "Q? \t r\tw\t 5 \n", {}, {{"Q? ", " r", "w", "", "", 5}}},
        {"a quoted line break and doubled quotes",
         "\"Say \"\"hi\"\"\nthen go\",\"a \"\"b\"\"\",w,5\n",
         {},
         {{"Say \"hi\"\nthen go", "a \"b\"", "w", "", "", 5}}},
        {"an empty time takes the default", "Q?,r,w,\n", {}, {{"Q?", "r", "w", "", "", 10}}},
        {"an empty time takes --time",
         "Q?,r,w,\nR?,r,w,0\n",
         {"--time", "25"},
         {{"Q?", "r", "w", "", "", 25}, {"R?", "r", "w", "", "", 0}}},
        {"an English header, columns in its order, a gap among the other answers",
         "Right answer,Question,Time (seconds),Other answer 1,Other answer 2\nr,Q?,8,,w\n",
         {},
         {{"Q?", "r", "w", "", "", 8}}},
        {"an Arabic header and Arabic cells",
         "السؤال;الإجابة الصحيحة;إجابة أخرى;إجابة أخرى;الوقت\nما عاصمة "
         "مصر؟;القاهرة;الجيزة;أسوان;30\n",
         {},
         {{"ما عاصمة مصر؟", "القاهرة", "الجيزة", "أسوان", "", 30}}},
        {"blank rows a spreadsheet leaves",
         "Q?,r,w,5\n,,,\n\nR?,r,w,6\n,,,\n",
         {},
         {{"Q?", "r", "w", "", "", 5}, {"R?", "r", "w", "", "", 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The extension is in capitals and --csv is not given, so this also shows that the case of
        // ".CSV" does not matter.
        ASSERT_TRUE(WriteFileAtomic(dir / "in.CSV", c.input));
        std::vector<std::string> args = {"questions", "import", dir / "in.CSV",
                                         "--bank",    "-o",     dir / "out.db"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProcessResult r = Cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        auto bank = ReadQuestionBank(Bytes("out.db"));
        ASSERT_TRUE(bank) << bank.error();
        EXPECT_EQ(*bank, c.expected);
    }
    // --csv reads a file named otherwise as CSV; without it the same file is a text list.
    ASSERT_TRUE(WriteFileAtomic(dir / "in.txt", std::string("Q?,r,w,5\n")));
    EXPECT_EQ(Cli({"questions", "import", dir / "in.txt", "--csv", "-o", dir / "o.qen"}).status, 0);
    // Read as a text list, "Q?,r,w,5" has no "|" and so is one field instead of six, which is
    // refused.
    EXPECT_EQ(Cli({"questions", "import", dir / "in.txt", "-o", dir / "o.qen"}).status, 1);
}

// A sheet saved as CSV by LibreOffice reads as the same rows typed into a text list.
TEST_F(CliTest, QuestionsImportReadsWhatLibreOfficeSaves) {
    // A profile inside the scratch folder keeps the run away from the user's settings and from a
    // LibreOffice that is already open, which would otherwise take the command over.
    const std::string office = "libreoffice -env:UserInstallation=file://" + (dir / "profile") +
                               " --headless --convert-to ";
    const std::string sheet = std::string(QM_TEST_DATA) + "/spreadsheet_questions.fods";
    // Two conversions, the second reading what the first wrote: the flat sheet becomes an .ods,
    // and that becomes the CSV. Both have to succeed before the import has a file to read.
    ASSERT_EQ(
        std::system(
            (office + "ods --outdir " + dir.str() + " " + sheet + " >/dev/null 2>&1").c_str()),
        0);
    // The filter's name holds spaces and brackets and the command goes through the shell, hence
    // the single quotes.
    ASSERT_EQ(
        std::system((office + "'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir " + dir.str() +
                     " " + (dir / "spreadsheet_questions.ods") + " >/dev/null 2>&1")
                        .c_str()),
        0);
    ASSERT_EQ(Cli({"questions", "import", dir / "spreadsheet_questions.csv", "--bank", "-o",
                   dir / "csv.db"})
                  .status,
              0);
    // The text list cannot hold a line break; that question is compared as a record.
    ASSERT_TRUE(WriteFileAtomic(dir / "same.txt",
                                std::string("ما عاصمة مصر؟|القاهرة|الجيزة|أسوان|الأقصر|30\n")));
    ASSERT_EQ(Cli({"questions", "import", dir / "same.txt", "--bank", "-o", dir / "txt.db"}).status,
              0);
    auto csv = ReadQuestionBank(Bytes("csv.db"));
    auto txt = ReadQuestionBank(Bytes("txt.db"));
    ASSERT_TRUE(csv && txt);
    // The rows typed as text come first and the record with the line break last. The order
    // matters, because the two lists are compared element by element.
    std::vector<Question_Data> expected = *txt;
    expected.push_back(
        {"Who said \"hi\", then \"bye\"?\nPick one", "Sam, Jr.", "Ann; Bo", "", "", kDefaultTime});
    EXPECT_EQ(*csv, expected);
}

TEST_F(CliTest, ReportShowLaysOutStudentsResultsAndAnswers) {
    ProcessResult r = Cli({"report", "show", dir / "report.rpt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The teacher's scores are 10 and -10, hence 1/2. A null name shows as "(no name)", and a null
    // list reads like an empty one. The pieces are looked for one by one, so their order in the
    // output is not checked.
    for (const char* part : {"4 students\n", "Teacher (id 1): 1/2\n", "  2. Capital?\n",
                             "right answer: Paris    answer: =HYPERLINK(\"x\")    points: -10\n",
                             "-Sam, Jr. (id 2): 1/1\n", "(no name) (id 3): 0/0\n  no answers\n",
                             "Empty (id 4): 0/0\n  no answers\n"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << "missing: " << part << "\nin:\n" << r.out;
    }
}

TEST_F(CliTest, ReportShowJsonKeepsNullsApart) {
    ProcessResult r = Cli({"report", "show", "--json", dir / "report.rpt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The last argument turns exceptions off: output that is not JSON gives a discarded value, and
    // the next check can print it.
    auto doc = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    // If the object had no "students", this would give a null of size 0, and the size check would
    // stop the test before the indexing below.
    const auto& s = doc["students"];
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0]["name"], "Teacher");
    EXPECT_EQ(s[0]["id"], 1);
    EXPECT_EQ(s[0]["right"], 1);
    EXPECT_EQ(s[0]["total"], 2);
    EXPECT_EQ(s[0]["answers"][1]["myAnswer"], "=HYPERLINK(\"x\")");
    EXPECT_EQ(s[0]["answers"][1]["score"], -10);
    EXPECT_EQ(s[1]["answers"][0]["myAnswer"], "@home\nnow");
    // Null stays null for student 3, while student 4's list, present but empty, has to come out as
    // [].
    EXPECT_TRUE(s[2]["name"].is_null());
    EXPECT_TRUE(s[2]["answers"].is_null());
    EXPECT_EQ(s[3]["answers"], nlohmann::json::array());
}

TEST_F(CliTest, ReportExportWritesTheTextExport) {
    ProcessResult r = Cli({"report", "export", dir / "report.rpt", "-o", dir / "r.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The layout belongs to FormatReportExport(); what is checked here is that the command writes
    // that text whole.
    EXPECT_EQ(Text("r.txt"), FormatReportExport(Report()));
}

TEST_F(CliTest, ReportCsvQuotesAndDisarmsFormulas) {
    ProcessResult r = Cli({"report", "csv", dir / "report.rpt", "-o", dir / "r.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A text starting with "=", "+", "-" or "@" gets an apostrophe in front, and quotes only where
    // the cell needs them: '+1 has none, '-Sam, Jr. has them for its comma. Points are numbers, so
    // -10 keeps its bare minus. Rows end in CRLF, but a break inside a cell stays "\n". A student
    // without answers still gets a row, ",,,," when the name is null too.
    EXPECT_EQ(Text("r.csv"),
              "\xEF\xBB\xBF"
              "student,question,right answer,answer,points\r\n"
              "Teacher,2+2?,4,4,10\r\n"
              "Teacher,Capital?,Paris,\"'=HYPERLINK(\"\"x\"\")\",-10\r\n"
              "\"'-Sam, Jr.\",\"Say \"\"hi\"\"\",'+1,\"'@home\nnow\",10\r\n"
              ",,,,\r\n"
              "Empty,,,,\r\n");
}

// The escapes stand apart from the letters after them because "\xAE" followed by "a", or "\xAB" by
// "B", would be read as one longer hex escape.
TEST_F(CliTest, ReportCsvDropsBidiControlsFromCells) {
    // U+202E (right-to-left override) and U+2066 (left-to-right isolate) around a name.
    ASSERT_TRUE(WriteFileAtomic(dir / "bidi.rpt",
                                WriteReport({{1,
                                              "\xE2\x80\xAE"
                                              "anil"
                                              "\xE2\x81\xA6",
                                              std::make_shared<QList>(QList{{"Q", "A",
                                                                             "\xE2\x80\xAB"
                                                                             "B",
                                                                             10}})}})));
    ProcessResult r = Cli({"report", "csv", dir / "bidi.rpt", "-o", dir / "bidi.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // All three controls are gone, the one in front of the answer "B" as well as the two in the
    // name, and the letters keep their order.
    EXPECT_EQ(Text("bidi.csv"),
              "\xEF\xBB\xBF"
              "student,question,right answer,answer,points\r\n"
              "anil,Q,A,B,10\r\n");
}

// A class of four: two Latin names, one Arabic with vowel marks, one mixed; one asked nothing.
std::vector<Player_data> ClassReport() {
    // Shared by three students, so that their answers to this question, vowel marks included, are
    // the same text and group together.
    const char* capital = "مَا عَاصِمَةُ مِصْرَ؟";
    const char* cairo = "القَاهِرَة";
    // Each question is asked of three students. Student 3 left the capital blank with a score of
    // 0, which counts as asked but not as answered; student 4 was asked nothing and must not raise
    // any total.
    return {
        {1, "Lina Haddad",
         std::make_shared<QList>(QList{{"7 x 8?", "56", "56", 10},
                                       {capital, cairo, cairo, 10},
                                       {"Largest planet?", "Jupiter", "Saturn", -10}})},
        {2, "سَارَة أحمد",
         std::make_shared<QList>(QList{{"7 x 8?", "56", "54", -10},
                                       {capital, cairo, "الإسكندرية", -10},
                                       {"Largest planet?", "Jupiter", "Saturn", -10}})},
        {3, "Omar O'Neil",
         std::make_shared<QList>(QList{{"7 x 8?", "56", "56", 10},
                                       {capital, cairo, "", 0},
                                       {"Largest planet?", "Jupiter", "Jupiter", 10}})},
        {4, "عُمَر Smith", std::make_shared<QList>()},
    };
}

TEST_F(CliTest, ReportQuestionsListsTheHardestFirstWithEachAnswersCount) {
    ASSERT_TRUE(WriteFileAtomic(dir / "class.rpt", WriteReport(ClassReport())));
    ProcessResult r = Cli({"report", "questions", dir / "class.rpt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The capital was right for 1 of 3, so 33%, with 2 answered because one was blank. 7 x 8 was
    // right for 2 of 3, 66.7% shown as 67%, and so comes last although it was asked first. The
    // right answer is starred and leads its list even when a wrong one was commoner: Jupiter 1
    // stands above Saturn 2.
    EXPECT_EQ(r.out,
              "3 questions, hardest first\n"
              "\n1. مَا عَاصِمَةُ مِصْرَ؟\n"
              "   33% right (1 of 3, 2 answered)\n"
              "   right answer: القَاهِرَة\n"
              "   * القَاهِرَة: 1\n"
              "     الإسكندرية: 1\n"
              "     (no answer): 1\n"
              "\n2. Largest planet?\n"
              "   33% right (1 of 3, 3 answered)\n"
              "   right answer: Jupiter\n"
              "   * Jupiter: 1\n"
              "     Saturn: 2\n"
              "\n3. 7 x 8?\n"
              "   67% right (2 of 3, 3 answered)\n"
              "   right answer: 56\n"
              "   * 56: 2\n"
              "     54: 1\n");

    // Without -o the table goes to standard output.
    r = Cli({"report", "questions", "--csv", dir / "class.rpt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, FormatQuestionsCsv(ReportByQuestion(ClassReport())));
}

// pdftotext puts Arabic vowel marks and bidi marks apart from their letters, and spaces inside
// words: compare the letters alone (lam-alef ligatures come back out of order: none here).
std::string WithoutMarks(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const Utf8Sequence q = DecodeUtf8(s, i);
        const char32_t c = q.codePoint;
        // The Arabic vowel marks U+064B to U+0652, the direction embeddings, overrides, isolates
        // and marks, and also spaces and line breaks, so a word that pdftotext split is whole
        // again.
        const bool mark = (c >= 0x064B && c <= 0x0652) || (c >= 0x202A && c <= 0x202E) ||
                          (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == ' ' ||
                          c == '\n';
        if (!mark) out.append(s, i, q.size);
        // Moves on by the sequence's own length for dropped marks too; otherwise the loop would
        // stay on the first one.
        i += q.size;
    }
    return out;
}

TEST_F(CliTest, ReportPdfIsA4AndHoldsEveryStudentsName) {
#ifndef QM_HAS_PDF
    // GTEST_SKIP returns from the test, so nothing below runs in a build without PDF support.
    GTEST_SKIP() << "built without Pango and Cairo";
#endif
    if (!FileExists("/usr/bin/pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) missing";
    ASSERT_TRUE(WriteFileAtomic(dir / "class.rpt", WriteReport(ClassReport())));
    // The empty string stands for the default language. It is not passed on, since it would reach
    // the command as an argument of its own.
    for (const char* language : {"", "--arabic"}) {
        SCOPED_TRACE(language);
        std::vector<std::string> args = {"report", "pdf", dir / "class.rpt", "-o", dir / "c.pdf"};
        if (*language) args.push_back(language);
        ProcessResult r = Cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(Text("c.pdf").rfind("%PDF-", 0), 0u);

        ProcessResult info = RunProcess({"/usr/bin/pdfinfo", dir / "c.pdf"}, dir.str());
        // A4 is 210 x 297 mm, which is 595.3 x 841.9 points; pdfinfo has to report it in whole
        // points.
        EXPECT_NE(info.out.find("595 x 842 pts (A4)"), std::string::npos) << info.out;
        // The final "-" makes pdftotext write to standard output, where the test can read it.
        ProcessResult text =
            RunProcess({"/usr/bin/pdftotext", "-layout", dir / "c.pdf", "-"}, dir.str());
        ASSERT_EQ(text.status, 0) << text.err;
        for (const char* latin : {"Lina Haddad", "Omar O'Neil", "Jupiter"})
            EXPECT_NE(text.out.find(latin), std::string::npos) << latin << "\n" << text.out;
        // Arabic and mixed names word by word: a line of the other direction reorders them.
        const std::string letters = WithoutMarks(text.out);
        // Spelled without vowel marks because WithoutMarks() has taken them from the output:
        // "سَارَة" in the report is looked for as "سارة".
        for (const char* word : {"سارة", "أحمد", "عمر", "Smith", "القاهرة"})
            EXPECT_NE(letters.find(word), std::string::npos) << word << "\n" << text.out;
    }
}

TEST_F(CliTest, QuestionsImportRefusesWhatIsNotAQuestionListAndKeepsTheOldFile) {
    const std::vector<uint8_t> before = Bytes("questions.qen");
    struct Case {
        const char* kind;
        std::string input;
        std::string in_stderr;
    };
    const Case cases[] = {
        {"UTF-16",
         std::string("\xFF\xFE"
                     "A\0?\0|\0",
                     9),
         "line 1: UTF-16 text"},
        {"binary", std::string("A?|a|b|c|d|5\n\x01\0\x02", 17), "line 2: a NUL byte"},
        {"invalid UTF-8", "A?|a|b|c|d|5\nB\xC3(|a|b|c|d|5\n", "line 2: not UTF-8 text (byte 0xC3)"},
        {"a surrogate", "A?|a|b|c|d|5\n\n\xED\xA0\x80|a|b|c|d|5\n", "line 3: not UTF-8 text"},
        {"no questions", "just some words\n", "line 1: has 1 field"},
        {"nothing at all", "", "no questions to import"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(WriteFileAtomic(dir / "in.txt", c.input));
        ProcessResult r = Cli({"questions", "import", dir / "in.txt", "-o", dir / "questions.qen"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
        // One line even for input that is wrong from start to end, so binary data does not fill
        // the terminal with errors.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
        EXPECT_EQ(Bytes("questions.qen"), before);
    }
    // Uses the in.txt left by the last case above, the empty one, so that case has to stay last.
    // With --allow-empty the same input is accepted and replaces the old questions with a file of
    // none.
    ProcessResult r =
        Cli({"questions", "import", dir / "in.txt", "--allow-empty", "-o", dir / "questions.qen"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto file = ReadQuestionFile(Bytes("questions.qen"));
    ASSERT_TRUE(file) << file.error();
    EXPECT_TRUE(file->empty());
}

// A space on both sides in the first line and a tab in front in the second; neither may make the
// time unreadable.
TEST_F(CliTest, QuestionsImportTakesBlanksAroundTheTime) {
    ASSERT_TRUE(WriteFileAtomic(dir / "in.txt", std::string("A?|a|b|c|d| 5 \nB?|a|b|c|d|\t7\n")));
    ProcessResult r = Cli({"questions", "import", dir / "in.txt", "--bank", "-o", dir / "out.db"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto bank = ReadQuestionBank(Bytes("out.db"));
    ASSERT_TRUE(bank) << bank.error();
    ASSERT_EQ(bank->size(), 2u);
    EXPECT_EQ((*bank)[0].time, 5);
    EXPECT_EQ((*bank)[1].time, 7);
}

TEST_F(CliTest, NoCommandWritesOverItsOwnInput) {
    // A second name for the report, so comparing the two paths as text would not show that input
    // and output are one file.
    std::filesystem::create_symlink(dir / "report.rpt", dir / "link.rpt");
    const std::vector<uint8_t> bank = Bytes("bank.db"), report = Bytes("report.rpt");
    // The link is tried as output and as input. bank.db is no text list either, so status 2
    // instead of 1 shows that the paths are compared before the input is parsed. The PDF case also
    // runs in a build without PDF support, where this refusal has to come before "unavailable".
    const std::vector<std::vector<std::string>> cases = {
        {"questions", "export", dir / "bank.db", "-o", dir / "bank.db"},
        {"questions", "import", dir / "bank.db", "--bank", "-o", dir / "bank.db"},
        {"report", "csv", dir / "report.rpt", "-o", dir / "link.rpt"},
        {"report", "export", dir / "link.rpt", "-o", dir / "report.rpt"},
        {"report", "pdf", dir / "report.rpt", "-o", dir / "link.rpt"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[1] + " " + args.back());
        ProcessResult r = Cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("over its own input"), std::string::npos) << r.err;
    }
    // Compared after all the commands have run: a refused one must not have emptied or replaced
    // its file.
    EXPECT_EQ(Bytes("bank.db"), bank);
    EXPECT_EQ(Bytes("report.rpt"), report);
}

TEST_F(CliTest, QuestionsExportWarnsOfTextsTheListWouldSplit) {
    ASSERT_TRUE(WriteFileAtomic(dir / "odd.db",
                                WriteQuestionBank({{"a|b?", "1", "2", "", "", 5},
                                                   {"fine?", "1", "2", "", "", 5},
                                                   {"two\nlines?", "1", "2\r", "", "", 5}})));
    ProcessResult r = Cli({"questions", "export", dir / "odd.db", "-o", dir / "odd.txt"});
    // The warning does not make the export fail; the list is still written.
    ASSERT_EQ(r.status, 0) << r.err;
    // Questions are numbered from 1: the first holds "|", the third line breaks, and the second is
    // fine and must not be named.
    EXPECT_NE(r.err.find("warning: questions 1, 3 hold a line break or \"|\""), std::string::npos)
        << r.err;
    r = Cli({"questions", "export", dir / "bank.db", "-o", dir / "bank.txt"});
    // The counterpart: texts that the list can hold bring no warning at all.
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, FailuresExitWithTheirStatusAndSayWhy) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string in_stderr;
    };
    const std::string missing = dir / "missing.rpt";
    // Status 1 is for a command that was understood and failed, 2 for a command line that is
    // wrong, such as a missing --output or an option of another subcommand (--csv on show). In
    // `dir / "bank.db" + ": "` the slash binds first, so the message has to hold the file's path
    // followed by a colon.
    const Case cases[] = {
        {{"report", "show", missing}, 1, "File not found! " + missing},
        {{"questions", "show", missing}, 1, "File not found! " + missing},
        {{"questions", "import", missing, "-o", dir / "x.qen"}, 1, "File not found! " + missing},
        {{"report", "show", dir / "bank.db"}, 1, dir / "bank.db" + ": "},
        {{"report", "csv", dir / "questions.qen", "-o", dir / "x.csv"},
         1,
         dir / "questions.qen" + ": "},
        {{"questions", "show", dir / "report.rpt"}, 1, "holds a report"},
        {{"questions", "export", dir / "garbage.bin", "-o", dir / "x.txt"},
         1,
         dir / "garbage.bin" + ": "},
        {{"report", "export", dir / "report.rpt", "-o", dir / "no/such/folder/r.txt"},
         1,
         dir / "no/such/folder/r.txt"},
        {{}, 2, "Usage:"},
        {{"report"}, 2, "Usage:"},
        {{"frobnicate"}, 2, "Usage:"},
        {{"questions", "show"}, 2, "Usage:"},
        {{"report", "export", dir / "report.rpt"}, 2, "--output"},
        {{"report", "show", dir / "report.rpt", "--csv"}, 2, "Usage:"},
        {{"report", "questions", missing}, 1, "File not found! " + missing},
        {{"report", "pdf", dir / "bank.db", "-o", dir / "x.pdf"}, 1, dir / "bank.db" + ": "},
        {{"report", "pdf", dir / "report.rpt"}, 2, "--output"},
#ifdef QM_HAS_PDF
        {{"report", "pdf", dir / "report.rpt", "-o", dir / "no/such/folder/r.pdf"},
         1,
         dir / "no/such/folder/r.pdf"},
#else
        {{"report", "pdf", dir / "report.rpt", "-o", dir / "x.pdf"}, 1, "unavailable"},
#endif
    };
    for (const Case& c : cases) {
        // The arguments joined into one line, so a failure says which command it was.
        std::string cmd;
        for (const auto& a : c.args) cmd += a + " ";
        SCOPED_TRACE(cmd);
        ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
        if (c.status == 1) {
            EXPECT_FALSE(r.err.empty());
        }
    }
    // A failed command leaves no output behind.
    for (const char* out : {"x.qen", "x.csv", "x.txt", "x.pdf"})
        EXPECT_FALSE(FileExists(dir / out)) << out;
}

// Help that was asked for goes to standard output with status 0; the wrong command lines above get
// their "Usage:" on standard error with status 2.
TEST_F(CliTest, HelpIsNotAnError) {
    ProcessResult r = Cli({"report", "csv", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qm::test
