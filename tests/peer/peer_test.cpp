// Interoperability with the platform's own serialiser: the Mono peer (Peer.cs) writes streams
// that Quillmark must read, and reads the streams Quillmark writes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "canonical.h"
#include "cli/run_process.h"
#include "engine/files.h"
#include "fixtures.h"
#include "questions/stored_files.h"

namespace qm::test {
namespace {

using Bytes = std::vector<uint8_t>;
using CanonicalReader = std::function<Result<std::string>(std::span<const uint8_t>)>;

// Wraps a typed reader so that readers of different records fit one table. The type of the list
// that comes back selects the Canonical overload, and a failed read passes its error text on
// unchanged.
template <typename Reader>
CanonicalReader ReadAsCanonical(Reader reader) {
    return [reader](std::span<const uint8_t> bytes) -> Result<std::string> {
        auto r = reader(bytes);
        if (!r) return Error{r.error()};
        return Canonical(*r);
    };
}

// Shares one scratch directory and one fixtures run across the suite. Tests that write there use
// names starting with "ours", so the peer's files stay intact whatever order the tests run in.
class PeerTest : public ::testing::Test {
  protected:
    // An empty peer path counts as unavailable, and both the runtime and the peer program must
    // exist.
    static bool PeerAvailable() {
        return std::string(QM_PEER_EXE).size() > 0 && FileExists(QM_MONO_EXE) &&
               FileExists(QM_PEER_EXE);
    }

    // The peer's fixtures are written once for the suite.
    static void SetUpTestSuite() {
        // Leaves dir_ null; SetUp then skips every test before Path or Dump can dereference it.
        if (!PeerAvailable()) return;
        dir_ = std::make_unique<ScratchDir>("qm-peer");
        fixtures_ = RunProcess({QM_MONO_EXE, QM_PEER_EXE, "fixtures", dir_->str()}, dir_->str());
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // A missing peer skips the test, but a peer that is there and fails to write its fixtures is a
    // failure, shown with its error output.
    void SetUp() override {
        if (!PeerAvailable()) GTEST_SKIP() << "mono or the compiled peer (mcs) is not available";
        ASSERT_EQ(fixtures_.status, 0) << fixtures_.err;
    }

    static std::string Path(const std::string& name) { return *dir_ / name; }

    // Has the peer read a file and print it in canonical form; callers check the status before
    // they trust the output.
    static ProcessResult Dump(const std::string& path) {
        return RunProcess({QM_MONO_EXE, QM_PEER_EXE, "dump", path}, dir_->str());
    }

    static inline std::unique_ptr<ScratchDir> dir_;
    static inline ProcessResult fixtures_;
};

// Covers the direction from peer to Quillmark. Each file is first dumped by the peer itself, then
// detected and read here, and both texts must equal the one built from the fixtures.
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

        auto bytes = ReadFileBytes(Path(c.file));
        ASSERT_TRUE(bytes) << bytes.error();
        // Detection gets the bytes alone, so the kind has to come from the content and not from
        // the file extension.
        auto kind = DetectStreamKind(*bytes);
        ASSERT_TRUE(kind) << kind.error();
        EXPECT_EQ(*kind, c.kind);
        auto got = c.read(*bytes);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, c.expected);
    }
}

// Covers the opposite direction: the fixtures are written here and the peer must print the
// expected text. The empty lists are included because a stream without any records must still be
// readable as the right kind.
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
        // A mismatch doesn't end the loop, so one run shows every file whose text differs; a
        // failed write or dump does end it.
        EXPECT_EQ(got.out, c.expected);
    }
}

// Question_Data and Btn_Data have the same members; only the class names tell them apart.
TEST_F(PeerTest, RefusesPeerStreamsOfAnotherRecord) {
    struct Case {
        const char* file;
        const char* reader;
        CanonicalReader read;
    };
    // The bank and question file are tried with each other's reader in both directions, the pair
    // that members alone could not separate. The reader name only labels the trace.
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
        // Must stop here if the read succeeded, since the next line asks the result for its error.
        ASSERT_FALSE(got);
        EXPECT_FALSE(got.error().empty());
    }
}

}  // namespace
}  // namespace qm::test
