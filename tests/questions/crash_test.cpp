// Kills at random moments of a save: a child process saves the settings, a bank and a report in
// a loop and is killed 50 times; after every kill each file is whole, the old version or a newer
// one, and the next start clears what the kills left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/engine.h"
#include "questions/stored_files.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Each version has its own length, so a torn or mixed file cannot pass for a whole one.
std::vector<Question_Data> BankOf(int v) {
    std::vector<Question_Data> list;
    for (int i = 0; i < v % 40 + 1; ++i)
        list.push_back(
            {"v" + std::to_string(v) + " q" + std::to_string(i) + std::string(v % 97, '?'), "a",
             "b", "c", "d", v});
    return list;
}

std::vector<Player_data> ReportOf(int v) {
    auto answers = std::make_shared<std::vector<Question_form>>();
    for (int i = 0; i < v % 30; ++i) answers->push_back({"q" + std::to_string(i), "a", "b", -10});
    return {{v, "student " + std::to_string(v), answers}};
}

struct Versions {
    int settings = -1, bank = -1, report = -1;
};

// The version of each file, or a failure when one is not whole.
Versions ReadVersions(const fs::path& dir) {
    Versions v;
    Settings s;
    bool problem = false;
    s.onProblem = [&](const std::string& text, bool) {
        ADD_FAILURE() << text;
        problem = true;
    };
    s.Open((dir / "settings.json").string());
    if (!problem) v.settings = s.GetInt("version", -1);

    auto bank = ReadFileBytes((dir / "file.db").string());
    auto questions =
        bank ? ReadQuestionBank(*bank) : Result<std::vector<Question_Data>>(Error{bank.error()});
    if (!questions || questions->empty()) {
        ADD_FAILURE() << "file.db: " << (questions ? "empty" : questions.error());
    } else if (*questions != BankOf((*questions)[0].time)) {
        ADD_FAILURE() << "file.db is not one whole version";
    } else {
        v.bank = (*questions)[0].time;
    }

    auto report = ReadFileBytes((dir / "report.rpt").string());
    auto players =
        report ? ReadReport(*report) : Result<std::vector<Player_data>>(Error{report.error()});
    if (!players || players->size() != 1) {
        ADD_FAILURE() << "report.rpt: " << (players ? "not one player" : players.error());
    } else {
        const int rv = (*players)[0].id;
        const auto expected = ReportOf(rv);
        if ((*players)[0].name != expected[0].name ||
            *(*players)[0].Questions != *expected[0].Questions)
            ADD_FAILURE() << "report.rpt is not one whole version";
        else
            v.report = rv;
    }
    return v;
}

[[noreturn]] void SaveForever(const fs::path& dir, int from) {
    alarm(20);  // never outlives a parent that stopped killing
    Settings s;
    s.Open((dir / "settings.json").string());
    for (int v = from;; ++v) {
        s.SetInt("version", v);
        (void)WriteFileAtomic((dir / "file.db").string(), WriteQuestionBank(BankOf(v)));
        (void)WriteFileAtomic((dir / "report.rpt").string(), WriteReport(ReportOf(v)));
    }
}

size_t Temporaries(const fs::path& dir) {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(dir))
        n += e.path().filename().string().find(".tmp") != std::string::npos;
    return n;
}

TEST(CrashConsistency, EveryKillLeavesEachFileWholeAndTheNextStartClearsTheLeftovers) {
    const fs::path dir = fs::temp_directory_path() / ("qm-crash-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        Settings s;
        s.Open((dir / "settings.json").string());
        s.SetInt("version", 0);
        ASSERT_TRUE(WriteFileAtomic((dir / "file.db").string(), WriteQuestionBank(BankOf(0))));
        ASSERT_TRUE(WriteFileAtomic((dir / "report.rpt").string(), WriteReport(ReportOf(0))));
    }
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> pause(500, 60000);  // microseconds into the child's saves
    Versions last{0, 0, 0};
    size_t leftovers = 0;
    for (int kill = 0; kill < 50 && !HasFailure(); ++kill) {
        const int from = std::max({last.settings, last.bank, last.report}) + 1;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) SaveForever(dir, from);
        std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself";

        SCOPED_TRACE("after kill " + std::to_string(kill + 1));
        Versions now = ReadVersions(dir);
        EXPECT_GE(now.settings, last.settings) << "an older version came back";
        EXPECT_GE(now.bank, last.bank);
        EXPECT_GE(now.report, last.report);
        last = now;
        leftovers = std::max(leftovers, Temporaries(dir));
    }
    EXPECT_GT(last.report, 25) << "the child saved between the kills";
    std::cout << "versions reached: settings " << last.settings << ", bank " << last.bank
              << ", report " << last.report << "; temporaries left at once: " << leftovers << "\n";

    // Whatever the kills left is older than a minute by the next start.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp") != std::string::npos)
            fs::last_write_time(e.path(), old);
    { Device next({.dataDir = dir.string()}); }
    EXPECT_EQ(Temporaries(dir), 0u);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qm
