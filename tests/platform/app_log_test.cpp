// The log file beside the terminal: bounded with one previous file, two copies of the game on
// one data folder, and the libraries' stderr caught.
#include "platform/app_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/game_fixture.h"

namespace qm {
namespace {

std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts line ends rather than lines, so a last line without its newline is missed; an expected 3
// also proves that each write ended its line.
int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class LogFileTest : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path root = testing::FreshDir("logfile");
    // Declared after root because members are initialised in declaration order and both paths are
    // built from its value.
    std::filesystem::path current = root / LogFile::kName, previous = root / LogFile::kPreviousName;
};

TEST_F(LogFileTest, AppendsStampedLinesAcrossRuns) {
    {
        // The inner scope closes the first log before the second opens, so the second run finds a
        // finished file and has to append to it.
        LogFile log;
        ASSERT_TRUE(log.Open(root.string()).ok());
        EXPECT_EQ(log.path(), current.string());
        // One call carrying two lines, the second ended by a carriage return and newline; "next
        // run" below has no line end at all. Each must come out as one stamped line, 3 in total.
        log.Write("first run\nsecond line\r\n");
    }
    LogFile log;
    ASSERT_TRUE(log.Open(root.string()).ok());
    log.Write("next run");
    std::string text = Read(current);
    ASSERT_EQ(Lines(text), 3) << text;
    // "YYYY-MM-DD HH:MM:SS " before every line; the carriage return is dropped.
    std::istringstream lines(text);
    std::string line;
    for (const char* want : {"first run", "second line", "next run"}) {
        std::getline(lines, line);
        // The stamp is 10 characters of date, a space, 8 of time and a space, 20 in all. "second
        // line" must give 31; a carriage return left in would make it 32.
        ASSERT_EQ(line.size(), 20 + std::strlen(want)) << line;
        EXPECT_EQ(line.substr(20), want);
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[13], ':');
    }
}

TEST_F(LogFileTest, PassingTheLimitKeepsOnePreviousFile) {
    LogFile log(200);
    ASSERT_TRUE(log.Open(root.string()).ok());
    for (int i = 0; i < 40; ++i) log.Write("line " + std::to_string(i) + " of the session");
    std::string now = Read(current), before = Read(previous);
    EXPECT_LE(now.size(), 200u);
    EXPECT_LE(before.size(), 200u);
    EXPECT_NE(now.find("line 39 of"), std::string::npos);
    EXPECT_EQ(now.find("line 0 of"), std::string::npos);
    // The previous file holds the lines just before the current ones.
    EXPECT_EQ(Read(previous).find("line 0 of"), std::string::npos);
    // The first number in the current file and the last in the previous one must be neighbours: a
    // gap would mean that lines were lost in the rotation.
    int firstNow = std::stoi(now.substr(now.find("line ") + 5));
    int lastBefore = std::stoi(before.substr(before.rfind("line ") + 5));
    EXPECT_EQ(lastBefore + 1, firstNow);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), 2);
}

TEST_F(LogFileTest, AFileLeftOverTheLimitBecomesThePreviousAtTheFirstLine) {
    // The temporary stream closes at the end of the statement, so 301 bytes are on disk, over the
    // limit of 200, before the log opens.
    std::ofstream(current) << std::string(300, 'x') << "\n";
    LogFile log(200);
    ASSERT_TRUE(log.Open(root.string()).ok());
    log.Write("fresh");
    EXPECT_EQ(Read(previous).size(), 301u);
    EXPECT_NE(Read(current).find("fresh"), std::string::npos);
}

TEST_F(LogFileTest, TwoCopiesOnOneFolderLoseNoLinesWhenBothPassTheLimit) {
    LogFile a(300), b(300);
    ASSERT_TRUE(a.Open(root.string()).ok());
    ASSERT_TRUE(b.Open(root.string()).ok());
    // Each short line takes 20 + 2 + 1 = 23 bytes, so twelve make 276 and stay under 300. The
    // first long line, 271 bytes, is what passes the limit.
    for (int i = 0; i < 6; ++i) {
        a.Write("a" + std::to_string(i));
        b.Write("b" + std::to_string(i));
    }
    // a rotates first; b, still writing to the renamed file, must not rename a's new file over
    // the previous one.
    a.Write(std::string(250, 'A'));
    b.Write(std::string(250, 'B'));
    std::string all = Read(current) + Read(previous);
    for (const std::string& line : std::vector<std::string>{
             "a0", "b0", "a5", "b5", std::string(250, 'A'), std::string(250, 'B')})
        EXPECT_NE(all.find(line + "\n"), std::string::npos) << line;
}

TEST_F(LogFileTest, AFolderThatCannotHoldTheFileIsReported) {
    // A plain file where a folder is expected makes the open fail whoever runs the test, which
    // permission bits would not do for the superuser.
    std::ofstream(root / "plain") << "a file, not a folder";
    LogFile log;
    auto opened = log.Open((root / "plain").string());
    EXPECT_FALSE(opened.ok());
    EXPECT_NE(opened.error().find("plain/quillmark.log"), std::string::npos) << opened.error();
    EXPECT_FALSE(log.open());
    log.Write("goes nowhere, and does not crash");
}

TEST(CatchStderr, TakesWhatIsWrittenToTheDescriptorAndGivesItBack) {
    // The raw write bypasses stdio, so it is caught only if descriptor 2 itself is redirected, not
    // just the stderr stream.
    std::string caught = CatchStderr([] {
        const char raw[] = "straight to the descriptor\n";
        ASSERT_EQ(::write(STDERR_FILENO, raw, sizeof raw - 1),
                  static_cast<ssize_t>(sizeof raw - 1));
        std::fprintf(stderr, "through stdio\n");
    });
    EXPECT_EQ(caught, "straight to the descriptor\nthrough stdio\n");
    // Afterwards stderr is the terminal again: nothing more is caught.
    EXPECT_EQ(CatchStderr([] {}), "");
    ::testing::internal::CaptureStderr();
    std::fprintf(stderr, "back\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "back\n");
}

}  // namespace
}  // namespace qm
