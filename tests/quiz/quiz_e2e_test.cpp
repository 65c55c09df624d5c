// A whole class game from the command line on 127.0.0.1: a headless host that plays the game to
// its end and saves a report, and bots that answer right, wrong or not at all, all on a fast
// clock. The load run (QM_QUIZ_LOAD_BOTS=100) measures the fan-out of the questions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/run_process.h"
#include "engine/files.h"
#include "questions/stored_files.h"
#include "support/child_process.h"
#include "support/lan_fixture.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using Clock = Child::Clock;
using Json = nlohmann::json;

// One player's line in the final table. The field order matters: Results fills a row by position
// from the JSON, and the tests write expected rows the same way, so {"Rita", 25, 25, 25, 0, 250}
// reads as questions, answers, right, wrong, score. Reordering the ints would still compile and
// silently mix up the counts.
struct Row {
    std::string name;
    int questions, answers, right, wrong, score;
    // Compares the name and all five counts. Comparing two vectors of rows therefore also checks
    // that host and bot list the players in the same order.
    bool operator==(const Row&) const = default;
};

// The rows of a {"results":[...]} line; a failure when the line is missing or malformed.
std::vector<Row> Results(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        // rfind with position 0 can only match at the start of the line, so it works as a prefix
        // test. The first line that matches decides the result.
        if (l.rfind("{\"results\":", 0) != 0) continue;
        std::vector<Row> rows;
        // A line with the right prefix but broken JSON makes parse throw, and a missing key makes
        // at() throw. Either exception leaves the helper and fails the test.
        const Json parsed = Json::parse(l);
        for (const Json& r : parsed.at("results"))
            rows.push_back({r.at("name"), r.at("questionsCount"), r.at("answersCount"),
                            r.at("rightAnswers"), r.at("wrongAnswers"), r.at("FinalScore")});
        return rows;
    }
    // ADD_FAILURE records the failure without leaving the function, which ASSERT_ macros cannot do
    // here because the function returns a value. The caller goes on with an empty table.
    ADD_FAILURE() << "no results line";
    return {};
}

// The bot's own record of its answers, one element per answered question; the tests read score,
// myAnswer and rightAnswer from the elements. Without such a line the test is marked failed and an
// empty array comes back, so callers can still take its size and loop over it.
Json Answers(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.rfind("{\"answers\":", 0) == 0) return Json::parse(l).at("answers");
    ADD_FAILURE() << "no answers line";
    return Json::array();
}

// "question n=N at_us=T" lines: question number to time.
std::map<int, long long> QuestionTimes(const std::vector<std::string>& lines) {
    std::map<int, long long> at;
    for (const std::string& l : lines) {
        int n = 0;
        long long t = 0;
        // Both numbers must parse, so other output is skipped. emplace keeps the first time seen
        // for a question number, which means the size of the map counts distinct questions and a
        // repeated line cannot hide a missing one.
        if (std::sscanf(l.c_str(), "question n=%d at_us=%lld", &n, &t) == 2) at.emplace(n, t);
    }
    return at;
}

class QuizFromTheCommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart. Tests within one process
        // share the path, so SetUp empties it first, including what a failed test before it left
        // there.
        dir_ = fs::temp_directory_path() / ("qm-quiz-e2e-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // After a failure the directory stays, with the children's output and the saved report,
        // for a look at what happened.
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // A host that starts when `players` are in and plays the game to its end.
    std::unique_ptr<Child> StartHost(int players, double timeout,
                                     const std::vector<std::string>& more = {}) {
        // Starts the host and returns once it says it is hosting. The same count goes to
        // --max-players and --start-when, so it has to include the teacher's place as well as the
        // bots.
        const std::string lobbyPort = std::to_string(testing::LoopbackLobbyPort(11));
        std::vector<std::string> args{QM_QUILLMARK,
                                      "host",
                                      "--headless",
                                      "--game",
                                      "Quiz E2E",
                                      "--player",
                                      "Teacher",
                                      "--max-players",
                                      std::to_string(players),
                                      "--start-when",
                                      std::to_string(players),
                                      "--start-delay",
                                      "0.5",
                                      "--port",
                                      "0",
                                      "--bind",
                                      "127.0.0.1",
                                      "--players-per-address",  // the bots share one address
                                      "0",
                                      "--lobby-port",
                                      lobbyPort,
                                      "--broadcast",
                                      "127.255.255.255",
                                      "--play",
                                      "--report",
                                      (dir_ / "class.rpt").string(),
                                      "--speed",
                                      speed_,
                                      "--linger",
                                      "5",
                                      "--timeout",
                                      std::to_string(timeout),
                                      "--data-dir",
                                      (dir_ / "host").string(),
                                      "--seed",
                                      "1"};
        // Extra options go after the defaults, at the end of the command line.
        args.insert(args.end(), more.begin(), more.end());
        auto host = std::make_unique<Child>(args, dir_ / "host.out");
        // Bots cannot be started before this line appears, since it carries the port they join.
        // The host gets --port 0, so the number is not known beforehand.
        auto hosting = host->WaitLine("hosting ", Clock::now() + std::chrono::seconds(10));
        if (!hosting) {
            // The child is returned even on failure, so the pointer is never null. What tells the
            // caller is address_, which stays empty; each test asserts on it right after this
            // call.
            ADD_FAILURE() << host->Output();
            return host;
        }
        address_ = "127.0.0.1:" + testing::LineField(*hosting, "port");
        return host;
    }

    // Needs a successful StartHost first, because address_ goes into the arguments here. The name
    // also names the output file, so two bots in one test must not share it.
    std::unique_ptr<Child> Bot(const std::string& name, const std::string& answer, int seed,
                               double timeout, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{QM_QUILLMARK,     "bot",
                                      "--name",         name,
                                      "--join",         address_,
                                      "--answer",       answer,
                                      "--think",        "0.2",
                                      "--think-spread", "1.5",
                                      "--speed",        speed_,
                                      "--timeout",      std::to_string(timeout),
                                      "--seed",         std::to_string(seed)};
        args.insert(args.end(), more.begin(), more.end());
        return std::make_unique<Child>(args, dir_ / (name + ".out"));
    }

    fs::path dir_;
    // Empty until StartHost has read the port from the host's output.
    std::string address_;
    std::string speed_ = "20";  // the clock of the host and its bots, times the wall clock's
};

TEST_F(QuizFromTheCommandLine, AHostAndFiveBotsFinishAGameAndTheReportListsTheSameCounts) {
    // One fixed point in time for all the waits below, so waiting for the host and then five bots
    // does not add up to six separate limits. The --timeout values given to the children, 60 and
    // 50, are lower than these 70 seconds.
    const auto deadline = Clock::now() + std::chrono::seconds(70);
    // Five bots and the teacher, who has a row in this game too.
    auto host = StartHost(6, 60);
    ASSERT_FALSE(address_.empty());
    // --broadcast is for this run: a kill now must not leave it to every later run.
    auto stored = ReadFileText((dir_ / "host" / "settings.json").string());
    ASSERT_TRUE(stored) << stored.error();
    // Shows that the file really holds settings. Without it, the check for the absent address
    // would also pass on an empty file.
    EXPECT_NE(stored->find("player_name"), std::string::npos) << *stored;
    EXPECT_EQ(stored->find("lan_broadcast_address"), std::string::npos) << *stored;
    const std::vector<std::pair<std::string, std::string>> bots{{"Rita", "right"},
                                                                {"Rick", "right"},
                                                                {"Walt", "wrong"},
                                                                {"Wendy", "wrong"},
                                                                {"Quinn", "none"}};
    std::vector<std::unique_ptr<Child>> children;
    // Seeds run from 2 to 6; the host has seed 1, so no two processes share one.
    for (size_t i = 0; i < bots.size(); ++i)
        children.push_back(Bot(bots[i].first, bots[i].second, static_cast<int>(i + 2), 50));

    // The host is waited for first because its table is the reference for all that follows, and
    // its output is complete only after it exits.
    ASSERT_EQ(host->Wait(deadline), 0) << host->Output();
    const std::vector<Row> table = Results(host->Lines());
    ASSERT_EQ(table.size(), 6u) << host->Output();
    std::map<std::string, Row> byName;
    for (const Row& r : table) byName[r.name] = r;
    // The map merges rows with the same name, so six rows and six keys together prove that the
    // names are distinct.
    ASSERT_EQ(byName.size(), 6u) << "a row per player";
    ASSERT_TRUE(byName.count("Teacher"));
    // The table is sorted by score, highest first. Equal scores are allowed, which matters here
    // because several players end on 0.
    for (size_t k = 1; k < table.size(); ++k) EXPECT_GE(table[k - 1].score, table[k].score);
    int rightAnswered = 0, wrongAnswered = 0;
    for (auto& [name, answer] : bots) {
        ASSERT_TRUE(byName.count(name)) << name;
        const Row& r = byName[name];
        EXPECT_EQ(r.questions, 25);
        if (answer == "right") {
            // How many questions a bot gets to answer is not fixed in this game, so the checks
            // relate the counts to each other: 7 answers must give 7 right and a score of 70.
            EXPECT_EQ(r.right, r.answers) << name;
            EXPECT_EQ(r.score, 10 * r.answers) << name;
            rightAnswered += r.answers;
        } else if (answer == "wrong") {
            // Each wrong answer counts -10 in the bot's own list, but the table does not go below
            // zero: three wrong answers sum to -30 and the row shows 0.
            EXPECT_EQ(r.score, 0) << name;
            EXPECT_EQ(r.right, 0) << name;
            wrongAnswered += r.answers;
        } else {
            EXPECT_EQ(r.answers, 0) << name;
        }
    }
    // The checks in the loop also hold for a bot with no answers, as 0 right of 0 gives 0 points.
    // These two totals make sure that both kinds of answer really occurred.
    EXPECT_GT(rightAnswered, 0);
    EXPECT_GT(wrongAnswered, 0);
    EXPECT_EQ(byName["Teacher"].answers, 0);

    // Every bot got the host's table and holds its own answers, as the host recorded them.
    for (size_t i = 0; i < bots.size(); ++i) {
        ASSERT_EQ(children[i]->Wait(deadline), 0) << children[i]->Output();
        auto lines = children[i]->Lines();
        EXPECT_EQ(Results(lines), table) << bots[i].first;
        Json own = Answers(lines);
        EXPECT_EQ(static_cast<int>(own.size()), byName[bots[i].first].answers) << bots[i].first;
        for (const Json& a : own)
            EXPECT_EQ(a.at("score"), bots[i].second == "right" ? 10 : -10) << a.dump();
        // This includes Quinn, who answers nothing but must still be shown all 25 questions.
        EXPECT_EQ(QuestionTimes(lines).size(), 25u) << "every question reached " << bots[i].first;
    }

    // The saved report opens with the teacher's tool and gives the same counts.
    auto shown = test::RunProcess({QM_CLI, "report", "show", (dir_ / "class.rpt").string()}, dir_);
    ASSERT_EQ(shown.status, 0) << shown.err;
    for (const Row& r : table) {
        // Builds the text expected after the player's id: 7 right of 7 gives "): 7/7".
        const std::string counts =
            "): " + std::to_string(r.right) + "/" + std::to_string(r.answers);
        // The leading newline and the trailing " (id " pin the whole name to the start of a line,
        // so a name that is part of another text cannot match.
        size_t at = shown.out.find("\n" + r.name + " (id ");
        ASSERT_NE(at, std::string::npos) << r.name << "\n" << shown.out;
        // The compared piece is one character longer than the counts, to take in the newline.
        // Otherwise an expected 7/7 would also accept 7/70.
        EXPECT_EQ(shown.out.substr(shown.out.find("): ", at), counts.size() + 1), counts + "\n")
            << r.name << "\n"
            << shown.out;
    }
}

// Everyone answers, drawn from a question file, the teacher not playing: bots that answer
// right, wrong, always the first answer and never.
TEST_F(QuizFromTheCommandLine, EveryoneAnswersGivesEachBotTheRowItsStrategyImplies) {
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    std::vector<Question_Data> questions;
    for (int i = 1; i <= 25; ++i) {
        const std::string n = std::to_string(i);
        // Every text carries its question's number, so no two questions share an answer text.
        questions.push_back({NullableText("Question " + n + "?"), NullableText("Right " + n),
                             NullableText("Wrong " + n), NullableText("Other " + n),
                             NullableText("Last " + n), 3});
    }
    const std::string file = (dir_ / "class.qb").string();
    // The bank must be on disk before any child starts, since the host and three of the bots are
    // given its path.
    ASSERT_TRUE(WriteFileAtomic(file, WriteQuestionBank(questions)));
    // Four bots plus the teacher, who takes a place towards the start but, with --teacher-plays
    // no, gets no row in the table.
    auto host =
        StartHost(5, 80, {"--answers", "everyone", "--teacher-plays", "no", "--questions", file});
    ASSERT_FALSE(address_.empty());
    // Nick would answer right but has no question file: no device can tell him the answer
    // before the reveal, so he answers nothing and is told why, once.
    const std::vector<std::pair<std::string, std::string>> bots{
        {"Rita", "right"}, {"Walt", "wrong"}, {"Abby", "a"}, {"Nick", "right"}};
    std::vector<std::unique_ptr<Child>> children;
    for (size_t i = 0; i < bots.size(); ++i)
        children.push_back(Bot(bots[i].first, bots[i].second, static_cast<int>(i + 2), 80,
                               bots[i].first == "Nick"
                                   ? std::vector<std::string>{}
                                   : std::vector<std::string>{"--questions", file}));
    ASSERT_EQ(host->Wait(deadline), 0) << host->Output();
    const std::vector<Row> table = Results(host->Lines());
    std::map<std::string, Row> byName;
    for (const Row& r : table) byName[r.name] = r;
    ASSERT_EQ(table.size(), 4u) << "no row for the teacher\n" << host->Output();
    // With everyone answering, the rows can be stated exactly. Rita's 25 right answers make 250;
    // Walt's 25 wrong ones sum to -250 and show as 0; Nick is still counted as having had 25
    // questions.
    EXPECT_EQ(byName["Rita"], (Row{"Rita", 25, 25, 25, 0, 250}));
    EXPECT_EQ(byName["Walt"], (Row{"Walt", 25, 25, 0, 25, 0}));
    EXPECT_EQ(byName["Nick"], (Row{"Nick", 25, 0, 0, 0, 0}));
    for (size_t i = 0; i < bots.size(); ++i) {
        ASSERT_EQ(children[i]->Wait(deadline), 0) << children[i]->Output();
        const auto lines = children[i]->Lines();
        EXPECT_EQ(Results(lines), table) << bots[i].first;
        // The bot's error output lies next to its normal output, under the same name with .err
        // added.
        std::ifstream err(dir_ / (bots[i].first + ".out.err"));
        const std::string said{std::istreambuf_iterator<char>(err), {}};
        // Counts how often the hint appears, not just whether it does, so a bot that repeated it
        // for every question would fail.
        size_t told = 0;
        for (size_t at = said.find("--questions FILE"); at != std::string::npos;
             at = said.find("--questions FILE", at + 1))
            ++told;
        EXPECT_EQ(told, bots[i].first == "Nick" ? 1u : 0u) << bots[i].first << ": " << said;
        if (bots[i].second != "a") continue;
        // Always the first position: right where its own order put the right answer first.
        int right = 0, sum = 0;
        const Json own = Answers(lines);
        ASSERT_EQ(own.size(), 25u);
        for (const Json& a : own) {
            // Compares what she answered with the answer revealed for that question, independently
            // of the score, which is then checked against it.
            const bool isRight = a.at("myAnswer") == a.at("rightAnswer");
            right += isRight;
            sum += a.at("score").get<int>();
            EXPECT_EQ(a.at("score"), isRight ? 10 : -10) << a.dump();
        }
        // Both bounds are needed: 0 or 25 right would mean that the right answer's position does
        // not vary between questions.
        EXPECT_GT(right, 0) << "the right answer is not always last";
        EXPECT_LT(right, 25) << "nor always first";
        // The floor of zero applies to the final sum. With 13 right and 12 wrong the sum is 130 -
        // 120 = 10, and the row shows 10; with 7 right and 18 wrong it is -110, and the row shows
        // 0.
        EXPECT_EQ(byName["Abby"], (Row{"Abby", 25, 25, right, 25 - right, std::max(0, sum)}));
    }
}

// Not in CI: QM_QUIZ_LOAD_BOTS=100 (and QM_QUIZ_LOAD_SPEED, 20 unless set) for a host and that
// many bots. Prints the time from the host's frame that sent each question to each bot's frame
// that showed it; a bot polls its connection once a frame, every 1/60 s divided by the speed.
TEST_F(QuizFromTheCommandLine, LoadRunEveryBotGetsTheHostsTableAndTheFanOutIsMeasured) {
    const char* count = std::getenv("QM_QUIZ_LOAD_BOTS");
    if (!count) GTEST_SKIP() << "set QM_QUIZ_LOAD_BOTS to run the load run";
    // atoi returns 0 for text that is not a number, which the next check turns into a failure.
    const int bots = std::atoi(count);
    ASSERT_GT(bots, 0);
    // Must be set before StartHost and Bot, which copy speed_ into the command lines; host and
    // bots would otherwise run at different speeds.
    if (const char* speed = std::getenv("QM_QUIZ_LOAD_SPEED")) speed_ = speed;
    const auto deadline = Clock::now() + std::chrono::seconds(240);
    auto host = StartHost(bots + 1, 200);
    ASSERT_FALSE(address_.empty());
    const char* modes[] = {"right", "wrong", "random", "none"};
    std::vector<std::unique_ptr<Child>> children;
    // The four modes take turns, so 100 bots give 25 of each. Names start at Bot1 and seeds at 2,
    // after the host's 1.
    for (int i = 0; i < bots; ++i)
        children.push_back(Bot("Bot" + std::to_string(i + 1), modes[i % 4], i + 2, 200));

    ASSERT_EQ(host->Wait(deadline), 0) << host->Output();
    const auto hostLines = host->Lines();
    const std::vector<Row> table = Results(hostLines);
    EXPECT_EQ(table.size(), static_cast<size_t>(bots + 1));
    const std::map<int, long long> sent = QuestionTimes(hostLines);
    ASSERT_EQ(sent.size(), 25u);
    std::vector<double> latencies;
    for (int i = 0; i < bots; ++i) {
        ASSERT_EQ(children[i]->Wait(deadline), 0) << children[i]->Output();
        auto lines = children[i]->Lines();
        EXPECT_EQ(Results(lines), table) << "bot " << i + 1;
        // Times are in microseconds, so dividing by 1000 gives milliseconds: 4500 becomes 4.5 ms.
        // The difference means something only while host and bots stamp their lines from the same
        // clock.
        for (auto [n, at] : QuestionTimes(lines))
            if (sent.count(n)) latencies.push_back(static_cast<double>(at - sent.at(n)) / 1000.0);
    }
    // One receipt per bot and question, 2500 for 100 bots, so a question that never arrived fails
    // here instead of improving the figures. It also guarantees that the list read below is not
    // empty.
    ASSERT_EQ(latencies.size(), static_cast<size_t>(bots) * 25);
    std::sort(latencies.begin(), latencies.end());
    // Picks an element of the sorted list by its rank, rounded down, without interpolating. With
    // 2500 receipts the median is element 1249 and p99 is element 2474, counted from 0.
    auto at = [&](double q) { return latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
    // The figures are only printed. No limit is set on them, so a slow machine does not fail the
    // run through its latencies.
    std::printf(
        "fan-out of \"Client_Receive_Question\" to %d bots at speed %s, %zu receipts: "
        "median %.3f ms, p99 %.3f ms, max %.3f ms\n",
        bots, speed_.c_str(), latencies.size(), at(0.5), at(0.99), latencies.back());
}

}  // namespace
}  // namespace qm
