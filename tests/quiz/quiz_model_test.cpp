// A class game played by the quiz models alone: a host and thirty students, each a QuizGame on
// an environment of its own, their remote calls carried in order through one in-process room
// and their timed steps run on one virtual clock. No scene, no window objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "quiz/answers_chart.h"
#include "quiz/game_rules.h"
#include "quiz/quiz_game.h"
#include "quiz/quiz_operations.h"

namespace qm {
namespace {

constexpr double kFrame = 1.0 / 60;
constexpr int32_t kQuestionSeconds = 3;
constexpr int32_t kHostId = 1;

class Room;

// One device: its game, and what it saw.
class Seat final : public QuizEnv, public QuizView {
  public:
    Seat(Room& room, int32_t id, std::string name)
        : game(ClassGameRules()), id_(id), name_(std::move(name)), random_(id) {
        game.Bind(*this, this);
    }

    QuizGame game;
    std::vector<Player_data> players;
    std::vector<int32_t> counters;  // the counter values shown, in order
    bool lastQuestionAsked = false;
    std::vector<std::string> bank;  // the host's questions, drawn in order
    int32_t maxQuestions = 25;
    Log log_;
    // Every call this device received, in order.
    std::vector<std::pair<std::string, Args>> received;

    void Schedule(QuizStep step, double seconds) override;
    void Cancel(QuizStep step) override;
    int32_t RandomRange(int32_t min, int32_t max) override {
        return std::uniform_int_distribution<int32_t>(min, max - 1)(random_);
    }
    void Send(const char* op, net::Target target, Args args) override;
    void SendToPlayer(int32_t playerId, const char* op, Args args) override;
    std::vector<Player_data>& Players() override { return players; }
    int32_t MyId() const override { return id_; }
    std::string MyName() const override { return name_; }
    bool DrivesTheGame() const override { return id_ == kHostId; }
    bool Hosts() const override { return id_ == kHostId; }
    Log& log() override { return log_; }
    int32_t MaxQuestions() const override { return maxQuestions; }
    void SetMaxQuestions(int32_t count) override { maxQuestions = count; }
    void Draw(bool first) override;
    bool CanDraw() const override { return drawn_ < bank.size(); }
    void LastQuestionAsked() override { lastQuestionAsked = true; }
    bool TeacherPlays() const override { return teacherPlays; }
    bool FasterScoresMore() const override { return faster; }
    bool teacherPlays = true, faster = false;

    void CounterShown(int32_t seconds) override { counters.push_back(seconds); }
    void AnswerMarked(const std::string&, const std::string& playerName) override {
        marks.push_back(playerName);
    }
    std::vector<std::string> marks;  // the names shown on marked answers, in order

  private:
    Room& room() const;
    friend class Room;
    Room* room_ = nullptr;
    int32_t id_;
    std::string name_;
    std::mt19937 random_;
    size_t drawn_ = 0;
};

// Carries the calls between the seats in the order sent, and runs everyone's timed steps and
// the host's countdown on one clock, a frame at a time.
class Room {
  public:
    explicit Room(const std::vector<std::string>& names) {
        for (size_t i = 0; i < names.size(); ++i) {
            seats.push_back(std::make_unique<Seat>(*this, static_cast<int32_t>(i + 1), names[i]));
            seats.back()->room_ = this;
        }
        // Every device holds the lobby's players list.
        for (auto& s : seats)
            for (size_t i = 0; i < names.size(); ++i)
                s->players.push_back({static_cast<int32_t>(i + 1), names[i],
                                      std::make_shared<std::vector<Question_form>>()});
        for (int i = 1; i <= 30; ++i) {
            const std::string n = std::to_string(i);
            host().bank.push_back(n);
        }
    }

    Seat& host() { return *seats[0]; }
    Seat& at(int32_t id) { return *seats[static_cast<size_t>(id - 1)]; }

    void Deliver(int32_t from, int32_t to, std::string op, Args args) {
        wire.push_back({from, to, std::move(op), std::move(args)});
    }
    void Schedule(int32_t id, QuizStep step, double seconds) {
        steps.push_back({now + seconds, order++, id, step});
    }
    void Cancel(int32_t id, QuizStep step) {
        std::erase_if(steps, [&](const Due& d) { return d.id == id && d.step == step; });
    }

    // One frame: the calls on the wire, the steps due, then the host's countdown.
    void Frame() {
        now += kFrame;
        while (!wire.empty()) {
            Call c = std::move(wire.front());
            wire.pop_front();
            at(c.to).received.emplace_back(c.op, c.args);
            at(c.to).game.Receive(c.op, c.args, c.from, c.from == kHostId);
        }
        for (;;) {
            auto due = std::min_element(steps.begin(), steps.end(), [](const Due& a, const Due& b) {
                return a.at != b.at ? a.at < b.at : a.order < b.order;
            });
            if (due == steps.end() || due->at > now) break;
            const Due d = *due;
            steps.erase(due);
            at(d.id).game.RunStep(d.step);
        }
        QuizGame& h = host().game;
        if (h.questionTurn() != countdownTurn_) {
            countdownTurn_ = h.questionTurn();
            nextTick_ = now + 1;
        }
        if (h.Active_timer && now >= nextTick_) {
            nextTick_ = now + 1;
            h.Tick();
        }
    }

    template <typename F>
    bool Until(F done, double seconds = 20) {
        const double end = now + seconds;
        while (!done()) {
            if (now >= end) return false;
            Frame();
        }
        return true;
    }

    struct Call {
        int32_t from, to;
        std::string op;
        Args args;
    };
    struct Due {
        double at;
        uint64_t order;
        int32_t id;
        QuizStep step;
    };
    std::vector<std::unique_ptr<Seat>> seats;
    std::deque<Call> wire;
    std::vector<Due> steps;
    double now = 0;
    uint64_t order = 0;

  private:
    uint64_t countdownTurn_ = 0;
    double nextTick_ = 0;
};

void Seat::Schedule(QuizStep step, double seconds) {
    room().Schedule(id_, step, seconds);
}
void Seat::Cancel(QuizStep step) {
    room().Cancel(id_, step);
}
void Seat::Send(const char* op, net::Target target, Args args) {
    for (auto& s : room().seats)
        if (s.get() != this) room().Deliver(id_, s->id_, op, args);
    // A call to everyone runs here at once, as the network layer runs it on a device.
    if (target == net::Target::All) game.Receive(op, args, 0, true);
}
void Seat::SendToPlayer(int32_t playerId, const char* op, Args args) {
    room().Deliver(id_, playerId, op, std::move(args));
}
void Seat::Draw(bool) {
    if (drawn_ >= bank.size()) return;
    const std::string& n = bank[drawn_++];
    game.StartQuestion("Question " + n + "?", "R" + n, "W" + n + "a", "W" + n + "b", "W" + n + "c",
                       kQuestionSeconds);
}
Room& Seat::room() const {
    return *room_;
}

std::vector<std::string> ClassOf30() {
    std::vector<std::string> names{"Teacher", "Ann", "Ben", "Cid"};
    for (int i = 4; i <= 30; ++i) names.push_back("Student " + std::to_string(i));
    return names;
}

class ModelQuiz : public ::testing::Test {
  protected:
    ModelQuiz() : room_(ClassOf30()) {}

    // Every seat shows question n, open.
    bool WaitQuestion(int32_t n) {
        return room_.Until([&] {
            for (auto& s : room_.seats)
                if (s->game.questionNumber() != n || s->game.locked()) return false;
            return true;
        });
    }
    bool AllRevealed() {
        for (auto& s : room_.seats)
            if (!s->game.revealed()) return false;
        return true;
    }
    // The right answer's position on that seat, or the first wrong one.
    static int32_t PositionFor(const QuizGame& g, bool right) {
        const auto at = std::find(g.words.begin(), g.words.end(), g.correctAnswer);
        const int32_t position = static_cast<int32_t>(at - g.words.begin()) + 1;
        return right ? position : (position == 1 ? 2 : 1);
    }

    Room room_;
};

TEST_F(ModelQuiz, AWholeClassGameOfThirtyEndsWithTheNetworkedGamesTable) {
    room_.host().game.RunStep(QuizStep::FirstQuestion);
    ASSERT_TRUE(WaitQuestion(1));
    // The same answers everywhere, not all in one order.
    bool someOrderDiffers = false;
    std::vector<std::string> hostShown = room_.host().game.words;
    for (auto& s : room_.seats) {
        someOrderDiffers |= s->game.words != hostShown;
        std::vector<std::string> shown = s->game.words;
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> sorted = hostShown;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(shown, sorted);
    }
    EXPECT_TRUE(someOrderDiffers) << "each device shuffles the answers itself";

    // The networked game's plan: who answers each question (an id, 0 nobody) and how.
    struct Turn {
        int32_t who;
        bool right;
    };
    const std::vector<Turn> plan{{2, true},  {2, true},  {2, true},  {3, true},  {3, true},
                                 {3, true},  {3, true},  {3, true},  {4, true},  {4, true},
                                 {4, true},  {4, false}, {4, true},  {1, false}, {1, false},
                                 {0, false}, {2, false}, {2, true},  {3, false}, {3, true},
                                 {4, false}, {4, true},  {1, false}, {1, false}, {1, false}};
    std::map<int32_t, std::vector<Question_form>> expected;
    for (size_t i = 0; i < plan.size(); ++i) {
        const int32_t n = static_cast<int32_t>(i + 1);
        ASSERT_TRUE(WaitQuestion(n)) << "question " << n;
        const Turn turn = plan[i];
        if (turn.who == 0) {
            Seat& ann = room_.at(2);
            ann.counters.clear();
            ASSERT_TRUE(room_.Until([&] { return ann.game.locked(); }));
            EXPECT_EQ(ann.counters, (std::vector<int32_t>{2, 1})) << "the host's ticks";
            ASSERT_TRUE(room_.Until([&] { return AllRevealed(); }));
            for (auto& s : room_.seats) {
                EXPECT_EQ(s->game.outcome(), TurnOutcome::TimedOut);
                EXPECT_EQ(s->game.lockedBy(), 0);
            }
            continue;
        }
        Seat& who = room_.at(turn.who);
        const QuizGame& g = who.game;
        const int32_t position = PositionFor(g, turn.right);
        const std::string word = g.words[position - 1];
        expected[turn.who].push_back(
            {g.ServerSentQuestion, g.correctAnswer, word, turn.right ? 10 : -10});
        const double answeredAt = room_.now;
        ASSERT_TRUE(who.game.Answer(position));
        ASSERT_TRUE(room_.Until([&] { return AllRevealed(); })) << "question " << n;
        for (auto& s : room_.seats) {
            const QuizGame& seen = s->game;
            // Locked with the player's name, at that answer's place on this device.
            EXPECT_EQ(seen.lockedBy(), turn.who);
            EXPECT_EQ(seen.lockedByName(), who.MyName());
            ASSERT_GE(seen.lockedPosition(), 1);
            EXPECT_EQ(seen.words[seen.lockedPosition() - 1], word);
            EXPECT_EQ(seen.words[seen.correctAnswerNumber - 1], seen.correctAnswer);
            const TurnOutcome own = s.get() == &who
                                        ? (turn.right ? TurnOutcome::Right : TurnOutcome::Wrong)
                                        : TurnOutcome::None;
            EXPECT_EQ(seen.outcome(), own);
        }
        if (n == 1) {
            // Revealed two seconds after the answer, the next question two after that.
            EXPECT_NEAR(room_.now - answeredAt, 2, 3 * kFrame);
            ASSERT_TRUE(room_.Until([&] { return room_.host().game.currentCount == 2; }));
            EXPECT_NEAR(room_.now - answeredAt, 4, 3 * kFrame);
        }
    }
    ASSERT_TRUE(room_.Until([&] {
        for (auto& s : room_.seats)
            if (!s->game.ended()) return false;
        return true;
    }));
    EXPECT_TRUE(room_.host().lastQuestionAsked);

    // The networked game's table, then the silent students, the later first, then the host.
    std::vector<Players_Tabel> table{
        {"Ben", 25, 7, 6, 1, 50}, {"Cid", 25, 7, 5, 2, 30}, {"Ann", 25, 5, 4, 1, 30}};
    for (int i = 30; i >= 4; --i) table.push_back({"Student " + std::to_string(i), 25, 0, 0, 0, 0});
    table.push_back({"Teacher", 25, 5, 0, 5, 0});
    EXPECT_EQ(room_.host().game.PlayersTabel, table);
    const std::map<int32_t, int32_t> scores{{1, 0}, {2, 30}, {3, 50}, {4, 30}};
    for (auto& s : room_.seats) {
        EXPECT_EQ(s->game.shownTable(), table) << s->MyName();
        // Every device recorded every player's answers, in the same order.
        for (size_t p = 0; p < s->players.size(); ++p)
            EXPECT_TRUE(SameValues(s->players[p], room_.host().players[p]))
                << s->MyName() << " for " << TextOrEmpty(s->players[p].name);
        const auto mine = expected.find(s->MyId());
        EXPECT_EQ(*s->game.ClientQuestionsSaved.Questions,
                  mine == expected.end() ? std::vector<Question_form>{} : mine->second);
        const auto score = scores.find(s->MyId());
        EXPECT_EQ(s->game.currentScore, score == scores.end() ? 0 : score->second) << s->MyName();
    }
    for (const auto& [id, answers] : expected)
        EXPECT_EQ(*room_.host().players[static_cast<size_t>(id - 1)].Questions, answers);
}

TEST_F(ModelQuiz, AStudentCannotDriveTheGameNorAnswerForAnother) {
    room_.host().game.RunStep(QuizStep::FirstQuestion);
    ASSERT_TRUE(WaitQuestion(1));
    Seat& ann = room_.at(2);
    const Args end{std::vector<Players_Tabel>{{"Ann", 25, 25, 25, 0, 250}}};
    EXPECT_FALSE(room_.at(3).game.Receive(quiz_op::Server_Client_Receive_EndQuiz, end, 2, false));
    EXPECT_FALSE(room_.at(3).game.Receive(quiz_op::RestartNetworkGame, {}, 2, false));
    EXPECT_FALSE(room_.at(3).game.ended());
    // Ann answers for Ben: refused everywhere, nothing locks.
    const Args forBen{int32_t{3}, int32_t{10}, room_.at(3).game.correctAnswer, std::string("Ben")};
    for (auto& s : room_.seats)
        if (s.get() != &ann) {
            EXPECT_FALSE(s->game.Receive(quiz_op::Receive_Scores, forBen, 2, false));
        }
    EXPECT_FALSE(room_.host().game.locked());
    // Arguments of the wrong kinds are refused, not cast.
    EXPECT_FALSE(room_.at(3).game.Receive(quiz_op::Client_Receive_Counter, {std::string("9")},
                                          kHostId, true));
    EXPECT_FALSE(room_.at(3).game.Receive("Send_Answer_To_Others", {int32_t{1}}, kHostId, true));
    // A claimed right answer that is not this question's is recorded as wrong.
    const Args claim{int32_t{2}, int32_t{10},
                     room_.at(2).game.words[PositionFor(ann.game, false) - 1], std::string("Ann")};
    EXPECT_TRUE(room_.host().game.Receive(quiz_op::Receive_Scores, claim, 2, false));
    ASSERT_EQ(room_.host().players[1].Questions->size(), 1u);
    EXPECT_EQ(room_.host().players[1].Questions->at(0).score, -10);
    EXPECT_TRUE(room_.host().log_.Contains(
        "Receive_Scores: player 2 claimed 10 points; recorded as wrong"));
}

TEST_F(ModelQuiz, AnswersThatCrossAreAllRecordedEachDeviceLockedByTheFirstItGotAndOneNextQuestion) {
    room_.host().game.RunStep(QuizStep::FirstQuestion);
    ASSERT_TRUE(WaitQuestion(1));
    Seat& ann = room_.at(2);
    Seat& ben = room_.at(3);
    // Both press before either answer has reached anyone.
    ASSERT_TRUE(ann.game.Answer(PositionFor(ann.game, true)));
    ASSERT_TRUE(ben.game.Answer(PositionFor(ben.game, false)));
    ASSERT_TRUE(room_.Until([&] { return AllRevealed(); }));
    for (auto& s : room_.seats) {
        EXPECT_EQ(s->players[1].Questions->size(), 1u) << s->MyName();
        EXPECT_EQ(s->players[2].Questions->size(), 1u) << s->MyName();
        // Ben's own answer ran on Ben's device first; everyone else got Ann's first.
        EXPECT_EQ(s->game.lockedBy(), s.get() == &ben ? 3 : 2) << s->MyName();
    }
    ASSERT_TRUE(WaitQuestion(2));
    room_.Until([] { return false; }, 1);
    EXPECT_EQ(room_.host().game.currentCount, 2) << "two reveals, one next question";
    EXPECT_EQ(ann.game.currentScore, 10);
    EXPECT_EQ(ben.game.currentScore, 0);
}

TEST_F(ModelQuiz, ARestartClearsEverySeatAndAPlayerWhoComesBackTakesUpTheTurn) {
    room_.host().game.RunStep(QuizStep::FirstQuestion);
    ASSERT_TRUE(WaitQuestion(1));
    Seat& ben = room_.at(3);
    ASSERT_TRUE(ben.game.Answer(PositionFor(ben.game, true)));
    ASSERT_TRUE(room_.Until([&] { return ben.game.currentScore == 10; }));

    // Cid comes back mid-turn: the host sends the turn, locked, to Cid alone.
    Seat& cid = room_.at(4);
    cid.game.Restart();
    room_.host().game.CatchUp(4);
    ASSERT_TRUE(room_.Until([&] { return cid.game.questionNumber() == 1; }));
    EXPECT_TRUE(cid.game.locked());
    EXPECT_EQ(cid.game.correctAnswer, room_.host().game.correctAnswer);

    room_.host().Send(quiz_op::RestartNetworkGame, net::Target::All, {});
    ASSERT_TRUE(room_.Until([&] { return room_.at(30).game.questionNumber() == 0; }));
    for (auto& s : room_.seats) {
        EXPECT_EQ(s->game.currentScore, 0);
        EXPECT_EQ(s->game.correctAnswerNumber, 0);
        EXPECT_TRUE(s->game.ClientQuestionsSaved.Questions->empty());
        for (const Player_data& p : s->players) EXPECT_TRUE(p.Questions->empty());
    }
    // The old turn's steps are gone: the first new question comes once, 2 seconds on.
    ASSERT_TRUE(WaitQuestion(1));
    room_.Until([] { return false; }, 1);
    EXPECT_EQ(room_.host().game.currentCount, 1);
}

TEST_F(ModelQuiz, AnAnswerAfterTheTimeOutOrTheRevealIsInNoDevicesTable) {
    struct Case {
        const char* when;
        bool afterReveal;
    };
    for (const Case c : {Case{"50 ms after the time-out", false}, Case{"after the reveal", true}}) {
        SCOPED_TRACE(c.when);
        const int32_t n = room_.host().game.currentCount + 1;
        if (n == 1) room_.host().game.RunStep(QuizStep::FirstQuestion);
        ASSERT_TRUE(WaitQuestion(n));
        Seat& ann = room_.at(2);
        ASSERT_TRUE(room_.Until([&] { return ann.game.timedOut(); }));
        if (c.afterReveal)
            ASSERT_TRUE(room_.Until([&] { return AllRevealed(); }));
        else
            room_.Until([] { return false; }, 0.05);
        // Pressed late, nothing counts on Ann's own device either.
        const auto right =
            std::find(ann.game.words.begin(), ann.game.words.end(), ann.game.correctAnswer);
        EXPECT_FALSE(ann.game.Answer(static_cast<int32_t>(right - ann.game.words.begin()) + 1));
        // A right answer sent late, as a hostile seat would send it.
        const Args late{int32_t{2}, int32_t{10}, ann.game.correctAnswer, std::string("Ann")};
        ann.Send(quiz_op::Receive_Scores, net::Target::All, late);
        ASSERT_TRUE(room_.Until([&] { return AllRevealed() && room_.wire.empty(); }));
        for (auto& s : room_.seats) {
            EXPECT_TRUE(s->players[1].Questions->empty()) << s->MyName();
            EXPECT_EQ(s->game.lockedBy(), 0) << s->MyName();
            EXPECT_TRUE(s->marks.empty()) << s->MyName();
        }
        EXPECT_TRUE(ann.game.ClientQuestionsSaved.Questions->empty());
        room_.Until([] { return false; }, 2.1);  // past any own score step
        EXPECT_EQ(ann.game.currentScore, 0);
    }
}

TEST_F(ModelQuiz, TheNameShownWithAnAnswerIsItsSendersOwnNotTheOneItCarries) {
    room_.host().game.RunStep(QuizStep::FirstQuestion);
    ASSERT_TRUE(WaitQuestion(1));
    // Ben answers under Ann's name.
    Seat& ben = room_.at(3);
    const Args forged{int32_t{3}, int32_t{10}, ben.game.correctAnswer, std::string("Ann")};
    ben.Send(quiz_op::Receive_Scores, net::Target::All, forged);
    ASSERT_TRUE(room_.Until([&] { return AllRevealed(); }));
    for (auto& s : room_.seats) {
        EXPECT_EQ(s->game.lockedBy(), 3) << s->MyName();
        EXPECT_EQ(s->game.lockedByName(), "Ben") << s->MyName();
        EXPECT_EQ(s->marks, std::vector<std::string>{"Ben"}) << s->MyName();
        EXPECT_EQ(s->players[2].Questions->size(), 1u) << s->MyName();
        EXPECT_TRUE(s->players[1].Questions->empty()) << s->MyName();
    }
}

// ---- everyone answers

std::vector<std::string> Names(int32_t count) {
    std::vector<std::string> names{"Teacher"};
    for (int32_t i = 1; i < count; ++i) names.push_back("S" + std::to_string(i));
    return names;
}

// The answer's position on a student's device: the right one as the host knows it, or the
// first that is not.
int32_t PositionOf(const QuizGame& student, const std::string& right, bool wantRight) {
    for (size_t i = 0; i < student.words.size(); ++i)
        if ((student.words[i] == right) == wantRight) return static_cast<int32_t>(i + 1);
    return 0;
}

enum class Strategy { Right, Wrong, First, None };

TEST(EveryoneAnswers, AWholeGameOfKnownStrategiesGivesEachRowWhatItsStrategyImplies) {
    Room room({"Teacher", "Ann", "Ben", "Cid", "Dan"});
    Seat& host = room.host();
    host.game.SetRules(EveryoneAnswersRules());
    host.teacherPlays = false;
    const std::map<int32_t, Strategy> plan{
        {2, Strategy::Right}, {3, Strategy::Wrong}, {4, Strategy::First}, {5, Strategy::None}};
    int32_t cidRight = 0;
    std::vector<int32_t> rightPlaces;  // where Ann's device showed the right answer
    host.game.RunStep(QuizStep::FirstQuestion);
    for (int32_t n = 1; n <= 25; ++n) {
        ASSERT_TRUE(room.Until([&] {
            for (int32_t id = 2; id <= 5; ++id)
                if (room.at(id).game.questionNumber() != n) return false;
            return true;
        })) << "question "
            << n;
        const std::string right = host.game.correctAnswer;
        for (const auto& [id, strategy] : plan) {
            QuizGame& g = room.at(id).game;
            // Nothing on a student tells the right answer before the reveal.
            EXPECT_EQ(g.correctAnswerNumber, 0);
            EXPECT_TRUE(g.correctAnswer.empty());
            EXPECT_FALSE(g.locked()) << "nothing locks for the others";
            if (strategy == Strategy::None) continue;
            const int32_t at =
                strategy == Strategy::First ? 1 : PositionOf(g, right, strategy == Strategy::Right);
            if (id == 2) rightPlaces.push_back(at);
            if (id == 4) cidRight += g.words[0] == right;
            ASSERT_TRUE(g.Answer(at));
            EXPECT_FALSE(g.Answer(at == 1 ? 2 : 1)) << "one answer a question";
            EXPECT_TRUE(g.locked());
            EXPECT_EQ(g.myAnswerNumber, at) << "the answer stays marked";
        }
        // Three of four answered: the countdown ends the turn, then all reveal.
        ASSERT_TRUE(room.Until([&] { return room.at(2).game.answeredCount() == 3; }));
        EXPECT_EQ(room.at(5).game.answerersCount(), 4);
        EXPECT_FALSE(host.game.revealed());
        ASSERT_TRUE(room.Until([&] {
            for (auto& s : room.seats)
                if (!s->game.revealed()) return false;
            return true;
        }));
        for (int32_t id = 2; id <= 5; ++id) {
            const QuizGame& g = room.at(id).game;
            EXPECT_EQ(g.words[g.correctAnswerNumber - 1], right) << "question " << n;
        }
        EXPECT_EQ(room.at(2).game.outcome(), TurnOutcome::Right);
        EXPECT_EQ(room.at(3).game.outcome(), TurnOutcome::Wrong);
        EXPECT_EQ(room.at(5).game.outcome(), TurnOutcome::TimedOut);
        // The host's tally by the answers as drawn, the right one first.
        const std::vector<int32_t>& tally = host.game.answerTally();
        EXPECT_EQ(std::accumulate(tally.begin(), tally.end(), 0), 3);
        EXPECT_EQ(tally[0], 1 + (room.at(4).game.words[0] == right ? 1 : 0));
    }
    ASSERT_TRUE(room.Until([&] { return room.at(5).game.ended(); }));
    // The right answer is not always in one place: a student cannot just press it.
    EXPECT_NE(std::count(rightPlaces.begin(), rightPlaces.end(), rightPlaces[0]), 25);
    ASSERT_GT(cidRight, 0);
    ASSERT_LT(cidRight, 25);

    // No row for a teacher who does not play; among equal scores the later player first.
    std::vector<Players_Tabel> table{{"Ann", 25, 25, 25, 0, 250}};
    std::vector<Players_Tabel> rest{{"Ben", 25, 25, 0, 25, 0},
                                    {"Cid", 25, 25, cidRight, 25 - cidRight, 0},
                                    {"Dan", 25, 0, 0, 0, 0}};
    // Cid's score is the sum of its answers, never below 0 at the end.
    int32_t cidSum = 0;
    for (const Question_form& q : *host.players[3].Questions) cidSum += q.score;
    rest[1].FinalScore = std::max(0, cidSum);
    std::stable_sort(rest.begin(), rest.end(),
                     [](const auto& a, const auto& b) { return a.FinalScore < b.FinalScore; });
    std::reverse(rest.begin(), rest.end());
    table.insert(table.end(), rest.begin(), rest.end());
    EXPECT_EQ(host.game.PlayersTabel, table);
    EXPECT_EQ(room.at(2).game.shownTable(), table);
    // Each student's own record is what the host recorded for it.
    for (int32_t id = 2; id <= 5; ++id)
        EXPECT_EQ(*room.at(id).game.ClientQuestionsSaved.Questions,
                  *host.players[static_cast<size_t>(id - 1)].Questions)
            << id;
    EXPECT_EQ(room.at(2).game.currentScore, 250);
    EXPECT_EQ(room.at(3).game.currentScore, 0);
}

TEST(EveryoneAnswers, TheQuestionCallsAStudentGetsNameNoRightAnswerUntilTheReveal) {
    Room room(Names(6));
    room.host().game.SetRules(EveryoneAnswersRules());
    room.host().game.RunStep(QuizStep::FirstQuestion);
    std::map<int32_t, int32_t> firstIsRight;
    for (int32_t n = 1; n <= 10; ++n) {
        ASSERT_TRUE(room.Until([&] { return room.at(6).game.questionNumber() == n; }));
        const std::string right = room.host().game.correctAnswer;
        for (int32_t id = 2; id <= 6; ++id) {
            const auto& calls = room.at(id).received;
            // The question is the last question call heard, and its answers are this student's
            // order; only the count of answers comes after it.
            const auto call = std::find_if(calls.rbegin(), calls.rend(), [](const auto& c) {
                return c.first != quiz_op::Client_Receive_AnswerCount;
            });
            ASSERT_NE(call, calls.rend());
            const auto& [op, args] = *call;
            ASSERT_EQ(op, quiz_op::Client_Receive_OpenQuestion);
            std::vector<std::string> sent;
            for (size_t i = 1; i <= 4; ++i) sent.push_back(std::any_cast<std::string>(args[i]));
            sent.resize(room.at(id).game.words.size());
            EXPECT_EQ(sent, room.at(id).game.words);
            firstIsRight[id] += sent[0] == right;
            // Only the question's texts, its time and its number: nothing to tell the answers
            // apart.
            EXPECT_EQ(args.size(), 7u);
            EXPECT_EQ(std::any_cast<int32_t>(args[5]), kQuestionSeconds);
            EXPECT_EQ(std::any_cast<int32_t>(args[6]), n);
        }
        ASSERT_TRUE(room.Until([&] { return room.at(6).game.revealed(); }));
        // The reveal says where the right one is in this student's order.
        const auto& [op, args] = room.at(6).received.back();
        ASSERT_EQ(op, quiz_op::Client_Receive_Reveal);
        EXPECT_EQ(room.at(6).game.words[std::any_cast<int32_t>(args[0]) - 1], right);
    }
    for (const auto& [id, count] : firstIsRight) EXPECT_LT(count, 10) << id;
}

TEST(EveryoneAnswers, TheHostTakesEachAnswerAsItsSendersOnceAndInTime) {
    Room room(Names(4));
    Seat& host = room.host();
    host.game.SetRules(EveryoneAnswersRules());
    host.game.RunStep(QuizStep::FirstQuestion);
    ASSERT_TRUE(room.Until([&] { return room.at(4).game.questionNumber() == 1; }));
    const Args one{int32_t{1}};
    // The host's own calls to students are refused on a student; a student cannot reveal.
    EXPECT_FALSE(room.at(2).game.Receive(quiz_op::Server_Receive_Answer, one, 3, false));
    EXPECT_FALSE(room.at(2).game.Receive(quiz_op::Client_Receive_Reveal, {int32_t{1}, int32_t{20}},
                                         3, false));
    EXPECT_FALSE(room.at(2).game.revealed());
    // Out of range, twice, or of the wrong kind.
    EXPECT_FALSE(host.game.Receive(quiz_op::Server_Receive_Answer, {int32_t{5}}, 2, false));
    EXPECT_FALSE(host.game.Receive(quiz_op::Server_Receive_Answer, {std::string("1")}, 2, false));
    EXPECT_TRUE(host.game.Receive(quiz_op::Server_Receive_Answer, one, 2, false));
    EXPECT_FALSE(host.game.Receive(quiz_op::Server_Receive_Answer, {int32_t{2}}, 2, false));
    EXPECT_TRUE(
        host.log_.Contains("Server_Receive_Answer: player 2 answered this question "
                           "already; ignored"));
    EXPECT_EQ(host.players[1].Questions->size(), 1u);
    EXPECT_EQ(host.players[2].Questions->size(), 0u) << "taken as its sender's, whoever it names";
    EXPECT_EQ(host.game.answeredCount(), 1);
    // The turn ends; S3 answers after the countdown, before its reveal has come.
    ASSERT_TRUE(room.Until([&] { return host.game.revealed(); }));
    QuizGame& late = room.at(3).game;
    ASSERT_FALSE(late.revealed());
    ASSERT_TRUE(late.Answer(PositionOf(late, host.game.correctAnswer, true)));
    ASSERT_TRUE(room.Until([&] { return late.revealed(); }));
    room.Until([] { return false; }, 0.5);
    EXPECT_TRUE(
        host.log_.Contains("Server_Receive_Answer: player 3 answered after the question "
                           "ended; ignored"));
    EXPECT_TRUE(host.players[2].Questions->empty()) << "a late answer is in no table";
    EXPECT_EQ(late.currentScore, 0);
    EXPECT_EQ(late.outcome(), TurnOutcome::TimedOut);
    EXPECT_TRUE(late.ClientQuestionsSaved.Questions->empty());
}

TEST(EveryoneAnswers, TheLastAnswerEndsTheTurnAndFasterRightAnswersScoreUpToTwice) {
    Room room(Names(3));
    Seat& host = room.host();
    host.game.SetRules(EveryoneAnswersRules());
    host.faster = true;
    host.game.RunStep(QuizStep::FirstQuestion);
    ASSERT_TRUE(room.Until([&] { return room.at(3).game.questionNumber() == 1; }));
    const std::string right = host.game.correctAnswer;
    // At once: twice the points. The teacher plays too, and answers wrong.
    ASSERT_TRUE(room.at(2).game.Answer(PositionOf(room.at(2).game, right, true)));
    ASSERT_TRUE(host.game.Answer(PositionOf(host.game, right, false)));
    // One second later, with 2 of 3 seconds left.
    ASSERT_TRUE(room.Until([&] { return host.game.counter == 2; }));
    EXPECT_FALSE(host.game.revealed());
    ASSERT_TRUE(room.at(3).game.Answer(PositionOf(room.at(3).game, right, true)));
    const double last = room.now;
    ASSERT_TRUE(
        room.Until([&] { return room.at(2).game.revealed() && room.at(3).game.revealed(); }));
    EXPECT_LE(room.now - last, 3 * kFrame) << "the reveal follows the last answer at once";
    EXPECT_EQ(room.at(2).game.currentScore, 20);
    EXPECT_EQ(room.at(3).game.currentScore, 16);
    EXPECT_EQ(host.game.currentScore, 0);
    EXPECT_EQ(host.players[0].Questions->at(0).score, -10);
    // The reveal, with the host's chart, stays longer than a first-answer game's two seconds.
    const double revealed = room.now;
    ASSERT_TRUE(room.Until([&] { return room.at(3).game.questionNumber() == 2; }));
    EXPECT_NEAR(room.now - revealed, 5, 3 * kFrame);
    // Both fast answers count as right everywhere a record is counted.
    ASSERT_TRUE(room.Until([&] { return host.game.ended(); }, 200));
    const std::vector<Players_Tabel>& table = host.game.PlayersTabel;
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].name, "S1");
    EXPECT_EQ(table[0].rightAnswers, 1);
    EXPECT_EQ(table[1].rightAnswers, 1);
}

// The host's screen shows the tally by its own tiles, whose order is none of the students' nor
// the one drawn: each tile counts the students who chose its text, wherever they saw it.
TEST(EveryoneAnswers, TheHostsTallyAsShownCountsEachTilesAnswerAndMarksTheRightTile) {
    Room room(Names(5));
    Seat& host = room.host();
    host.game.SetRules(EveryoneAnswersRules());
    host.teacherPlays = false;
    host.game.RunStep(QuizStep::FirstQuestion);
    int32_t reordered = 0;
    for (int32_t n = 1; n <= 6; ++n) {
        ASSERT_TRUE(room.Until([&] { return room.at(5).game.questionNumber() == n; }));
        const std::vector<std::string> drawn = host.game.drawnAnswers();
        const std::string right = drawn[0], other = drawn[2];
        // S1 and S2 right, S3 the third answer drawn, S4 none.
        for (const auto& [id, word] :
             std::vector<std::pair<int32_t, std::string>>{{2, right}, {3, right}, {4, other}}) {
            QuizGame& g = room.at(id).game;
            const auto at = std::find(g.words.begin(), g.words.end(), word);
            ASSERT_NE(at, g.words.end());
            ASSERT_TRUE(g.Answer(static_cast<int32_t>(at - g.words.begin()) + 1));
        }
        ASSERT_TRUE(room.Until([&] { return host.game.revealed(); }));
        std::vector<int32_t> expected;
        for (const std::string& w : host.game.words)
            expected.push_back((w == right ? 2 : 0) + (w == other ? 1 : 0));
        EXPECT_EQ(host.game.answerTallyAsShown(), expected) << "question " << n;
        EXPECT_EQ(host.game.words[static_cast<size_t>(host.game.correctAnswerNumber - 1)], right);
        EXPECT_EQ(host.game.answerersCount(), 4);
        EXPECT_EQ(host.game.outcome(), TurnOutcome::None) << "the teacher only hosts";
        reordered += host.game.words != drawn;
        // A student holds no tally.
        EXPECT_EQ(room.at(2).game.answerTallyAsShown(),
                  std::vector<int32_t>(room.at(2).game.words.size(), 0));
    }
    EXPECT_GT(reordered, 0) << "the host's tiles were always in the drawn order";
}

TEST(EveryoneAnswers, TheShareRightRoundsToTheNearestYetNeverToNoneOrAll) {
    struct Case {
        int32_t right, of, percent;
    } cases[] = {{18, 30, 60}, {2, 3, 67},     {1, 3, 33}, {1, 8, 13}, {0, 30, 0},   {30, 30, 100},
                 {1, 300, 1},  {199, 200, 99}, {0, 0, 0},  {5, 0, 0},  {31, 30, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(RightSharePercent(c.right, c.of), c.percent) << c.right << "/" << c.of;
}

TEST(EveryoneAnswers, PointsForARightAnswerFallFromTwiceToOnceAsTheTimeRunsOut) {
    struct Case {
        bool faster;
        int32_t left, time, points;
    } cases[] = {{false, 20, 20, 10}, {true, 20, 20, 20}, {true, 10, 20, 15}, {true, 0, 20, 10},
                 {true, 5, 0, 10},    {true, 25, 20, 20}, {true, -1, 20, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(RightAnswerPoints(c.faster, c.left, c.time), c.points)
            << c.faster << " " << c.left << "/" << c.time;
}

}  // namespace
}  // namespace qm
