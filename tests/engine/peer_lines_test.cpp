#include "engine/peer_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/services.h"

namespace qm {
namespace {

// What a run of lines left in the log, in order: "+SENDER" (or "+SENDER/KIND") for a line
// written, and the counts as they are.
struct Feed {
    PeerLines lines;
    std::vector<std::string> out;
    void Line(const std::string& who, double now) {
        const size_t slash = who.find('/');
        const std::string sender = who.substr(0, slash);
        const std::string kind = slash == std::string::npos ? "" : who.substr(slash + 1);
        std::vector<std::string> due;
        const bool write = lines.Admit(sender, kind, now, due);
        out.insert(out.end(), due.begin(), due.end());
        if (write) out.push_back("+" + who);
    }
    void Quiet(double now) { lines.Ended(now, out); }
};

// The number of lines a count says were left out, 0 for any other line.
size_t HeldIn(const std::string& line) {
    const std::string mark = "\u2026 ";
    if (line.rfind(mark, 0) != 0) return 0;
    return std::stoul(line.substr(mark.size()));
}

constexpr int kFull = PeerLines::kLinesPerWindow;

// Lines of one sender at one time, or expected lines, `count` times over.
struct Burst {
    std::string what;
    double at = 0;
    int count = 1;
};

std::vector<std::string> Expand(const std::vector<Burst>& bursts) {
    std::vector<std::string> out;
    for (const Burst& b : bursts) out.insert(out.end(), size_t(b.count), b.what);
    return out;
}

TEST(PeerLines, AFewLinesAWindowThenHowManyMore) {
    struct Case {
        const char* name;
        std::vector<Burst> lines;  // sender, time, how many
        double quietUntil;
        std::vector<Burst> expected;
    };
    const std::vector<Case> cases = {
        {"within the budget", {{"a", 0, kFull - 1}, {"a", 0.9}}, 5, {{"+a", 0, kFull}}},
        {"the count comes with the next line after the window",
         {{"a", 0, kFull + 1}, {"a", 0.1}, {"a", 1.2}},
         1.2,
         {{"+a", 0, kFull}, {"\u2026 2 more from a"}}},
        {"the count of a sender gone quiet",
         {{"a", 0, kFull + 1}},
         1.5,
         {{"+a", 0, kFull}, {"\u2026 1 more from a"}}},
        {"senders are counted apart",
         {{"a", 0, kFull + 1}, {"b", 0.1, 2}},
         0.5,
         {{"+a", 0, kFull}, {"+b", 0, 2}}},
        {"kinds are counted apart and named in the count",
         {{"a/x", 0, kFull + 1}, {"a/y", 0.1}},
         1,
         {{"+a/x", 0, kFull}, {"+a/y"}, {"\u2026 1 more from a (x)"}}},
        // The windows are [0, 1), [1, 3), [3, 7), [7, 15).
        {"after a full window longer ones only count",
         {{"a", 0, kFull + 1}, {"a", 1.5, kFull}, {"a", 2.9}, {"a", 3.5}},
         8,
         {{"+a", 0, kFull},
          {"\u2026 1 more from a"},
          {"\u2026 " + std::to_string(kFull + 1) + " more from a"},
          {"\u2026 1 more from a"}}},
        {"a quiet window starts afresh",
         {{"a", 0, kFull + 1}, {"a", 4, kFull + 1}, {"a", 5}},
         5,
         {{"+a", 0, kFull}, {"\u2026 1 more from a"}, {"+a", 0, kFull}, {"\u2026 1 more from a"}}},
        {"a clock that went back starts again",
         {{"a", 10, kFull + 1}, {"a", 2}},
         2,
         {{"+a", 0, kFull}, {"\u2026 1 more from a"}, {"+a"}}},
    };
    for (const Case& c : cases) {
        Feed run;
        for (const Burst& b : c.lines)
            for (int i = 0; i < b.count; ++i) run.Line(b.what, b.at);
        run.Quiet(c.quietUntil);
        EXPECT_EQ(run.out, Expand(c.expected)) << c.name;
    }
}

// Ten minutes of a hundred lines a second: a few written, every one accounted for.
TEST(PeerLines, AFloodThatGoesOnWritesFewerLinesAndLosesNoCount) {
    Feed run;
    const int sent = 60000;
    for (int i = 0; i < sent; ++i) run.Line("flood", i * 0.01);
    run.Line("honest", 300);
    run.Quiet(1000);
    size_t written = 0, held = 0;
    for (const std::string& l : run.out) {
        written += l == "+flood";
        held += HeldIn(l);
    }
    EXPECT_EQ(written + held, size_t(sent));
    // The first lines, then a count for each window of 1, 2, 4 ... 32 s and of 60 s after:
    // 16 in ten minutes, where windows of a second would have written 600 and their lines.
    EXPECT_LE(run.out.size(), kFull + 16u + 1);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), "+honest"), 1);
}

// A sender per connection, by the thousand: memory stays bounded and the rest are counted
// together.
TEST(PeerLines, SendersPastTheBoundAreCountedTogether) {
    Feed run;
    const size_t senders = PeerLines::kMaxSenders + 10;
    for (size_t i = 0; i < senders; ++i) run.Line("s" + std::to_string(i), 0);
    EXPECT_EQ(std::count_if(run.out.begin(), run.out.end(),
                            [](const std::string& l) { return l[0] == '+'; }),
              PeerLines::kMaxSenders);
    run.Quiet(2);
    EXPECT_EQ(run.out.back(), "\u2026 10 more from other senders");
    run.Line("later", 2);
    EXPECT_EQ(run.out.back(), "+later");
}

// The device's log on its clock: the count is written at the tick after the window, as a
// warning, and a seat's sink sees it.
TEST(PeerLines, TheLogWritesTheCountAtItsTick) {
    Log log;
    std::vector<std::string> sunk;
    log.sink = [&](const Log::Line& l) {
        if (l.level == Log::Level::Warning) sunk.push_back(l.text);
    };
    log.Tick(0);
    for (int i = 0; i < 9000; ++i) log.InfoFrom("player 3", "answers", "again");
    log.Warning("not a peer's");
    EXPECT_EQ(log.Count("again"), size_t(kFull));
    const std::string count =
        "\u2026 " + std::to_string(9000 - kFull) + " more from player 3 (answers)";
    log.Tick(0.5);
    EXPECT_FALSE(log.Contains(count));
    log.Tick(1);
    EXPECT_TRUE(log.Contains(count));
    EXPECT_EQ(sunk, (std::vector<std::string>{"not a peer's", count}));
}

TEST(PeerLines, ALogThatKeepsOnlyWarningsCountsNoneOfItsInfoLines) {
    Log log;
    log.least = Log::Level::Warning;
    size_t sunk = 0;
    log.sink = [&](const Log::Line&) { ++sunk; };
    log.Tick(0);
    for (int i = 0; i < 9000; ++i) log.InfoFrom("player 3", "answers", "again");
    log.Info("plain");
    for (int i = 0; i < 20; ++i) log.WarningFrom("player 3", "answers", "warned");
    log.Tick(1);
    EXPECT_EQ(log.Count("again") + log.Count("plain"), 0u);
    EXPECT_EQ(log.Count("warned"), size_t(kFull)) << "the info lines took none of the budget";
    EXPECT_TRUE(
        log.Contains("\u2026 " + std::to_string(20 - kFull) + " more from player 3 (answers)"));
    EXPECT_EQ(sunk, size_t(kFull) + 1);
}

}  // namespace
}  // namespace qm
