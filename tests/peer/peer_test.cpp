// Interoperability with the platform's own serialiser: the Mono peer (Peer.cs) writes streams
// that Quillmark must read, and reads the streams Quillmark writes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "canonical.h"
#include "cli/run_process.h"
#include "engine/files.h"
#include "fixtures.h"
#include "questions/stored_files.h"

namespace qm::test {
namespace {

using Bytes = std::vector<uint8_t>;
using CanonicalReader = std::function<Result<std::string>(std::span<const uint8_t>)>;

// Adapts a typed reader to the one CanonicalReader signature, so a single case table can hold
// readers that return different record types. The result becomes Canonical text, which can be
// compared as a plain string.
template <typename Reader>
CanonicalReader ReadAsCanonical(Reader reader) {
    return [reader](std::span<const uint8_t> bytes) -> Result<std::string> {
        auto r = reader(bytes);
        // A failed read is wrapped again because the reader's Result holds records while this one
        // holds a string. The reader's own error text is passed on.
        if (!r) return Error{r.error()};
        return Canonical(*r);
    };
}

class PeerTest : public ::testing::Test {
  protected:
    // The length test comes first, so an empty peer path ends the check before FileExists is asked
    // about it.
    static bool PeerAvailable() {
        return std::string(QM_PEER_EXE).size() > 0 && FileExists(QM_MONO_EXE) &&
               FileExists(QM_PEER_EXE);
    }

    // The peer's fixtures are written once for the suite.
    static void SetUpTestSuite() {
        // Leaves dir_ null when there is no peer. SetUp repeats the same check and skips each
        // test, so no test body reaches Path or Dump with a null dir_.
        if (!PeerAvailable()) return;
        dir_ = std::make_unique<ScratchDir>("qm-peer");
        // The outcome is only stored here; SetUp asserts its status before every test, so a failed
        // fixture run fails each test with the peer's error output.
        fixtures_ = RunProcess({QM_MONO_EXE, QM_PEER_EXE, "fixtures", dir_->str()}, dir_->str());
    }
    // dir_ is static, so without this reset the directory object would live on until the program
    // exits.
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        if (!PeerAvailable()) GTEST_SKIP() << "mono or the compiled peer (mcs) is not available";
        ASSERT_EQ(fixtures_.status, 0) << fixtures_.err;
    }

    // Dereferences dir_, so it may be called only once SetUp has found the peer available.
    static std::string Path(const std::string& name) { return *dir_ / name; }

    // Has a peer read the stream at path and print it; the tests compare that output with
    // Canonical text. Passing another peer executable checks the same file against a different
    // reader.
    static ProcessResult Dump(const std::string& path, const char* peer = QM_PEER_EXE) {
        return RunProcess({QM_MONO_EXE, peer, "dump", path}, dir_->str());
    }
    // Mono itself needs no check here, because SetUp has already skipped the test if it is absent.
    static bool StructPeerAvailable() { return FileExists(QM_STRUCT_PEER_EXE); }

    // Shared by all tests of the suite. Tests that add files use names starting with "ours" or
    // "saved-", so the peer's fixtures stay intact whatever order the tests run in.
    static inline std::unique_ptr<ScratchDir> dir_;
    static inline ProcessResult fixtures_;
};

TEST_F(PeerTest, ReadsWhatThePeerWrote) {
    struct Case {
        const char* file;
        StreamKind kind;
        CanonicalReader read;
        std::string expected;
    };
    const Case cases[] = {
        {"bank.db", StreamKind::QuestionBank, ReadAsCanonical(ReadQuestionBank),
         Canonical(FixtureBank())},
        {"questions.qen", StreamKind::QuestionFile, ReadAsCanonical(ReadQuestionFile),
         Canonical(FixtureQuestionFile())},
        {"empty.qen", StreamKind::QuestionFile, ReadAsCanonical(ReadQuestionFile),
         Canonical(std::vector<Btn_Data>{})},
        {"report.rpt", StreamKind::Report, ReadAsCanonical(ReadReport), Canonical(FixtureReport())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The peer must agree with the expectation first, or a mismatch below means nothing.
        ProcessResult own = Dump(Path(c.file));
        ASSERT_EQ(own.status, 0) << own.err;
        ASSERT_EQ(own.out, c.expected) << "Peer.cs and fixtures.h have drifted apart";

        // The same file that the peer has just dumped is now read by our code against the same
        // expected text.
        auto bytes = ReadFileBytes(Path(c.file));
        ASSERT_TRUE(bytes) << bytes.error();
        auto kind = DetectStreamKind(*bytes);
        ASSERT_TRUE(kind) << kind.error();
        EXPECT_EQ(*kind, c.kind);
        auto got = c.read(*bytes);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, c.expected);
    }
}

TEST_F(PeerTest, PeerReadsWhatQuillmarkWrote) {
    struct Case {
        const char* file;
        Bytes bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"ours.db", WriteQuestionBank(FixtureBank()), Canonical(FixtureBank())},
        {"ours.qen", WriteQuestionFile(FixtureQuestionFile()), Canonical(FixtureQuestionFile())},
        {"ours-empty.qen", WriteQuestionFile({}), Canonical(std::vector<Btn_Data>{})},
        {"ours.rpt", WriteReport(FixtureReport()), Canonical(FixtureReport())},
        {"ours-empty.rpt", WriteReport({}), Canonical(std::vector<Player_data>{})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(WriteFileAtomic(Path(c.file), c.bytes));
        ProcessResult got = Dump(Path(c.file));
        ASSERT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, c.expected);
    }
}

// A class's report as the host records it: every student answers the same questions, whose
// texts the students' records share.
std::vector<Player_data> ClassReport(int students, int questions) {
    std::vector<NullableText> asked, right, wrong;
    for (int q = 0; q < questions; ++q) {
        asked.emplace_back("Question " + std::to_string(q) + "?");
        right.emplace_back("Right " + std::to_string(q));
        wrong.emplace_back("Wrong " + std::to_string(q));
    }
    // Every student gets a separate answer list, unlike FixtureReport, where two players point to
    // one list.
    std::vector<Player_data> report;
    for (int s = 0; s < students; ++s) {
        auto answers = std::make_shared<std::vector<Question_form>>();
        for (int q = 0; q < questions; ++q) {
            // Wrong answers shift by student. With 25 questions, student 0 misses 0, 3, ... 24,
            // which is nine, while student 1 misses 2, 5, ... 23, which is eight.
            const bool ok = (s + q) % 3 != 0;
            answers->push_back({asked[q], right[q], ok ? right[q] : wrong[q], ok ? 10 : -10});
        }
        // Ids start at 2 because the teacher, added last, takes 1. With 30 students the ids run
        // from 2 to 31 and the report holds 31 players.
        report.push_back({s + 2, "Student " + std::to_string(s), std::move(answers)});
    }
    report.push_back({1, "Teacher", std::make_shared<std::vector<Question_form>>()});
    return report;
}

// Each "player" line's answer count in the canonical form; a null list counts none.
std::vector<size_t> CountsOf(const std::string& canonical) {
    std::vector<size_t> counts;
    std::istringstream in(canonical);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("player ")) continue;
        const size_t at = line.find(" count=");
        // The text " count=" is 7 characters long, so at + 7 is the first digit, and stoul stops
        // at the first character that is not one.
        counts.push_back(at == std::string::npos ? 0 : std::stoul(line.substr(at + 7)));
    }
    return counts;
}

// The records are plain values: a reader that declares Player_data as a struct must find every
// answer of a report the game saved, as many per student as the command-line tool shows.
TEST_F(PeerTest, StructPeerReadsEveryAnswerOfASavedReport) {
    if (!StructPeerAvailable()) GTEST_SKIP() << "the peer with struct players was not built";
    struct Case {
        const char* file;
        std::vector<Player_data> players;
    };
    // The fixture covers a shared, a null and an empty answer list, the class report covers size,
    // and the last case has no players at all.
    const Case cases[] = {
        {"saved-fixture.rpt", FixtureReport()},
        {"saved-class.rpt", ClassReport(30, 25)},
        {"saved-empty.rpt", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(WriteFileAtomic(Path(c.file), WriteReport(c.players)));
        ProcessResult got = Dump(Path(c.file), QM_STRUCT_PEER_EXE);
        ASSERT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, Canonical(c.players));

        ProcessResult shown =
            RunProcess({QM_CLI_EXE, "report", "show", "--json", Path(c.file)}, dir_->str());
        ASSERT_EQ(shown.status, 0) << shown.err;
        const auto doc = nlohmann::json::parse(shown.out);
        std::vector<size_t> totals;
        for (const auto& student : doc.at("students"))
            totals.push_back(student["total"].get<size_t>());
        // Compared element by element, so the tool must also keep the stream's player order. For
        // the fixture report both sides are 3, 3, 0, 0, 0, 1.
        EXPECT_EQ(CountsOf(got.out), totals);
        // Ties the totals to the input, so players missing from both outputs alike would still be
        // noticed.
        EXPECT_EQ(totals.size(), c.players.size());
    }
}

TEST_F(PeerTest, ReadsWhatAStructPeerWrote) {
    if (!StructPeerAvailable()) GTEST_SKIP() << "the peer with struct players was not built";
    // This peer also writes a report.rpt, so it gets its own directory; in the shared one it would
    // replace the fixture that other tests read.
    ScratchDir structs("qm-peer-structs");
    ProcessResult wrote =
        RunProcess({QM_MONO_EXE, QM_STRUCT_PEER_EXE, "fixtures", structs.str()}, structs.str());
    ASSERT_EQ(wrote.status, 0) << wrote.err;
    auto bytes = ReadFileBytes(structs / "report.rpt");
    ASSERT_TRUE(bytes) << bytes.error();
    auto got = ReadReport(*bytes);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(Canonical(*got), Canonical(FixtureReport()));
}

// Question_Data and Btn_Data have the same members; only the class names tell them apart.
TEST_F(PeerTest, RefusesPeerStreamsOfAnotherRecord) {
    struct Case {
        const char* file;
        const char* reader;
        CanonicalReader read;
    };
    const Case cases[] = {
        {"bank.db", "ReadQuestionFile", ReadAsCanonical(ReadQuestionFile)},
        {"bank.db", "ReadReport", ReadAsCanonical(ReadReport)},
        {"questions.qen", "ReadQuestionBank", ReadAsCanonical(ReadQuestionBank)},
        {"report.rpt", "ReadQuestionBank", ReadAsCanonical(ReadQuestionBank)},
        {"report.rpt", "ReadQuestionFile", ReadAsCanonical(ReadQuestionFile)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " with " + c.reader);
        auto bytes = ReadFileBytes(Path(c.file));
        ASSERT_TRUE(bytes) << bytes.error();
        auto got = c.read(*bytes);
        // Must stop the test here, since error() is meaningful only when the read has failed.
        ASSERT_FALSE(got);
        EXPECT_FALSE(got.error().empty());
    }
}

}  // namespace
}  // namespace qm::test
