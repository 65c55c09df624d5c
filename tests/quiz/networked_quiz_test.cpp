// A class game over real loopback sockets: a host and students, each a device with the real
// scenes, playing questions, answering, timing out, restarting and leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/lan_statics.h"
#include "common/quiz_statics.h"
#include "editor/create_edit_manager.h"
#include "editor/students_list.h"
#include "engine/files.h"
#include "lan/network_manager.h"
#include "menu/ui_network_manager.h"
#include "net/net_devices.h"
#include "net/raw_peer.h"
#include "questions/questions_list.h"
#include "questions/stored_files.h"
#include "quiz/class_players.h"
#include "quiz/network_game_manager.h"
#include "support/game_fixture.h"
#include "support/lan_fixture.h"

namespace qm {
namespace {

using testing::GameDevice;
using testing::LanRun;

constexpr double kFrame = 1.0 / 60;
constexpr int32_t kQuestionSeconds = 3;

// Thirty questions of three seconds; "R<i>" is always the right answer.
testing::Content QuizContent() {
    std::string bank;
    for (int i = 1; i <= 30; ++i) {
        std::string n = std::to_string(i);
        bank += "Question " + n + "?|R" + n + "|W" + n + "a|W" + n + "b|W" + n + "c|" +
                std::to_string(kQuestionSeconds) + "\n";
    }
    return {{"L?|a|b|c|d|10\n"}, bank, 3};
}

class NetworkedQuiz : public ::testing::Test {
  protected:
    // The host "Teacher" and the students, in the game scene with the first question shown.
    // `first` may admit players of its own on the port before the students; it says how many.
    void SetUpGame(const std::vector<std::string>& students,
                   const std::function<size_t(uint16_t port)>& first = {}) {
        host_ = &Add();
        Quiz(host_->device()).everyoneAnswers = everyone_;
        Quiz(host_->device()).questionsFile = questionsFile_;
        Quiz(host_->device()).teacherPlays = teacherPlays_;
        Manager(*host_).Create_Server("Class", "Teacher", "10", "QuizScene");
        ASSERT_TRUE(run_.Until([&] { return net::Net(host_->device()).inChannel(); }));
        const uint16_t port = net::Net(host_->device()).serverPort();
        const size_t others = first ? first(port) : 0;
        for (const std::string& name : students) {
            GameDevice& s = Add();
            Manager(s).serverTcpPort = port;
            Manager(s).Private_Connect_To_Server("127.0.0.1", name);
            const size_t expected = devices_.size() + others;
            ASSERT_TRUE(run_.Until([&] {
                return Players(*host_).size() == expected && Players(s).size() == expected;
            })) << name
                << " was not admitted";
            students_.push_back(&s);
        }
        host_->device().Call(*UI_NetworkManager::instance(host_->device()), "btn_StartGame");
        ASSERT_TRUE(WaitQuestion(1)) << "every device shows the first question";
        // A student's tiles come with its own call of the question, which may follow a frame
        // after the number.
        const std::string right = Gm(*host_).correctAnswer;
        ASSERT_TRUE(run_.Until([&] {
            return std::all_of(students_.begin(), students_.end(),
                               [&](GameDevice* s) { return s->PositionOf(right) != 0; });
        })) << "every student's tiles show the first question's answers";
    }

    GameDevice& Add() {
        devices_.push_back(std::make_unique<GameDevice>(QuizContent(), 21 + devices_.size()));
        Device& d = devices_.back()->device();
        d.LoadSceneNow("MainMenu");
        NetworkManager& nm = Manager(*devices_.back());
        nm.serverTcpPort = 0;
        nm.serverBindAddress = "127.0.0.1";
        nm.HasLobbyClient = false;
        d.Frame();
        run_.Add(&d);
        return *devices_.back();
    }

    static NetworkManager& Manager(GameDevice& g) {
        NetworkManager* nm = NetworkManager::instance(g.device());
        if (!nm) throw std::runtime_error("no connection manager");
        return *nm;
    }
    static std::vector<Player_data>& Players(GameDevice& g) { return Lan(g.device()).PlayersData; }
    static Network_GameManager& Gm(GameDevice& g) { return g.gm(); }
    static bool Locked(GameDevice& g) { return g.at("Canvas/SubmitAnswer").activeSelf(); }
    static std::vector<Question_form> Recorded(GameDevice& g, int32_t id) {
        for (const Player_data& p : Players(g))
            if (p.id == id) return p.Questions ? *p.Questions : std::vector<Question_form>{};
        return {};
    }
    std::vector<GameDevice*> All() {
        std::vector<GameDevice*> all{host_};
        all.insert(all.end(), students_.begin(), students_.end());
        return all;
    }

    // Steps every device for this much of the host's virtual time.
    void RunFor(double seconds) {
        const double until = host_->device().Time() + seconds;
        ASSERT_TRUE(run_.Until([&] { return host_->device().Time() >= until; }));
    }

    // Until every device in the game shows question n of the game.
    bool WaitQuestion(int32_t n, double seconds = 10) {
        return run_.Until(
            [&] {
                for (GameDevice* g : All())
                    if (g->device().activeScene() != "QuizScene" ||
                        !Network_GameManager::instance(g->device()) ||
                        Gm(*g).questionNumber() != n || Locked(*g))
                        return false;
                return true;
            },
            seconds);
    }

    // Presses the right answer, or the first wrong one shown, as the player would.
    std::string Answer(GameDevice& g, bool right) {
        Network_GameManager& gm = Gm(g);
        int position = g.PositionOf(gm.correctAnswer);
        if (!right) position = position == 1 ? 2 : 1;
        std::string word = gm.words[position - 1];
        EXPECT_TRUE(g.at("Canvas/Answers/Answer" + std::to_string(position) + "Button")
                        .GetComponent<Button>()
                        ->Click());
        return word;
    }

    // Until every device has recorded `count` answers for the player.
    bool WaitRecorded(int32_t id, size_t count) {
        return run_.Until([&] {
            for (GameDevice* g : All())
                if (Recorded(*g, id).size() != count) return false;
            return true;
        });
    }

    // Each device's banner once it has revealed the turn's right answer, "" where it has none.
    std::vector<std::string> Outcomes() {
        auto revealed = [](GameDevice& g) {
            const int at = g.PositionOf(Gm(g).correctAnswer);
            return g.at("Canvas/Answers/Answer" + std::to_string(at) + "Button/Mark").activeSelf();
        };
        EXPECT_TRUE(run_.Until([&] {
            for (GameDevice* g : All())
                if (!revealed(*g)) return false;
            return true;
        }));
        std::vector<std::string> out;
        for (GameDevice* g : All())
            out.push_back(g->at("Canvas/Feedback").activeSelf() ? g->text("Canvas/Feedback/Text")
                                                                : "");
        return out;
    }

    bool WaitEnd() {
        return run_.Until(
            [&] {
                for (GameDevice* g : All())
                    if (!g->at("Canvas/EndQuizWindow").activeSelf()) return false;
                return true;
            },
            20);
    }

    // The rows of a list panel as texts, top to bottom.
    static std::vector<std::vector<std::string>> Rows(GameDevice& g, const std::string& panel,
                                                      size_t columns) {
        std::vector<std::vector<std::string>> rows;
        for (auto& row : g.at(panel).children()) {
            if (!row->activeSelf() || row->destroyPending()) continue;
            std::vector<std::string> texts;
            for (size_t i = 0; i < columns; ++i) texts.push_back(RowText(*row, i)->text);
            rows.push_back(texts);
        }
        return rows;
    }
    // Each shown step of the end window's podium, 1st to 3rd, as "name place".
    static std::vector<std::string> Podium(GameDevice& g) {
        std::vector<std::string> steps;
        for (const char* step : {"First", "Second", "Third"}) {
            const std::string path = std::string("Canvas/EndQuizWindow/Card/Podium/") + step;
            if (g.at(path).activeInHierarchy())
                steps.push_back(g.text(path + "/Name") + " " + g.text(path + "/Block/Place"));
        }
        return steps;
    }
    static constexpr const char* kTableRows =
        "Canvas/EndQuizWindow/Card/PlayersScores/Viewport/Content";
    static constexpr const char* kAnswerRows =
        "Canvas/EndQuizWindow/Card/MyAnswers/Viewport/Content";

    std::vector<std::unique_ptr<GameDevice>> devices_;
    LanRun run_{};
    GameDevice* host_ = nullptr;
    std::vector<GameDevice*> students_;
    bool everyone_ = false;      // the host's game: everyone answers
    std::string questionsFile_;  // the question file the host's game draws from ("": the bank)
    bool teacherPlays_ = true;
};

TEST_F(NetworkedQuiz, AWholeGameRecordsEveryAnswerEverywhereAndEndsWithTheSameTableOnEveryDevice) {
    SetUpGame({"Ann", "Ben", "Cid"});
    GameDevice& host = *host_;
    for (GameDevice* g : All()) {
        EXPECT_EQ(g->text("Canvas/TopBar/ProgressBox/Progress"), "25/1");
        EXPECT_FALSE(g->at("Canvas/TopBar/LivesBox/Lives").activeSelf())
            << "no lives in a class game";
        EXPECT_FALSE(g->at("Canvas/TopBar/LivesBox/Caption").activeSelf()) << "nor their caption";
        EXPECT_EQ(g->at("Canvas/EndQuizWindow/Card/Restart").activeSelf(), g == &host)
            << "the restart button is the host's";
        // The same answers everywhere, each device in its own order.
        std::vector<std::string> shown = Gm(*g).words;
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> hostShown = Gm(host).words;
        std::sort(hostShown.begin(), hostShown.end());
        EXPECT_EQ(shown, hostShown);
        EXPECT_EQ(g->text("Canvas/QuestionForm/Question"), Gm(host).ServerSentQuestion);
    }
    EXPECT_EQ(host.text("Canvas/TopBar/PlayerName"), "Teacher");
    EXPECT_EQ(students_[0]->text("Canvas/TopBar/PlayerName"), "Ann");

    // Who answers each of the 25 questions (an index into All(), -1 nobody) and how.
    struct Turn {
        int who;
        bool right;
    };
    const std::vector<Turn> plan{{1, true},   {1, true},  {1, true},  {2, true},  {2, true},
                                 {2, true},   {2, true},  {2, true},  {3, true},  {3, true},
                                 {3, true},   {3, false}, {3, true},  {0, false}, {0, false},
                                 {-1, false}, {1, false}, {1, true},  {2, false}, {2, true},
                                 {3, false},  {3, true},  {0, false}, {0, false}, {0, false}};
    ASSERT_EQ(plan.size(), 25u);
    std::vector<std::vector<Question_form>> expected(4);
    for (size_t i = 0; i < plan.size(); ++i) {
        const int32_t n = static_cast<int32_t>(i + 1);
        ASSERT_TRUE(WaitQuestion(n)) << "question " << n;
        for (GameDevice* g : All())
            EXPECT_EQ(g->text("Canvas/TopBar/ProgressBox/Progress"), "25/" + std::to_string(n));
        const Turn turn = plan[i];
        if (turn.who < 0) {
            // Nobody answers: the students' counters follow the host's ticks, then lock.
            GameDevice& ann = *students_[0];
            std::vector<std::string> counts{ann.text("Canvas/QuestionForm/Counter")};
            ASSERT_TRUE(run_.Until([&] {
                std::string c = ann.text("Canvas/QuestionForm/Counter");
                if (c != counts.back()) counts.push_back(c);
                return Locked(ann);
            }));
            EXPECT_EQ(counts, (std::vector<std::string>{"3", "2", "1"}));
            // The host's time-out reaches each student on its own connection, not in one frame.
            EXPECT_TRUE(run_.Until([&] {
                for (GameDevice* g : All())
                    if (!Locked(*g)) return false;
                return true;
            }));
            EXPECT_EQ(Outcomes(), std::vector<std::string>(4, "Time's up!")) << "question " << n;
            continue;
        }
        GameDevice& who = *All()[turn.who];
        const int32_t id = net::Net(who.device()).me().id;
        const std::string question = Gm(who).ServerSentQuestion, right = Gm(who).correctAnswer;
        const int32_t scoreBefore = Gm(who).currentScore;
        const std::string word = Answer(who, turn.right);
        expected[turn.who].push_back({question, right, word, turn.right ? 10 : -10});
        ASSERT_TRUE(run_.Until([&] { return Locked(host); }));
        const double lockedAt = host.device().Time();
        ASSERT_TRUE(WaitRecorded(id, expected[turn.who].size())) << "question " << n;
        if (n == 1) {
            // The first answer: locked and marked with the player's name on every screen.
            for (GameDevice* g : All()) {
                EXPECT_TRUE(Locked(*g));
                int at = g->PositionOf(word);
                EXPECT_EQ(g->background(at), Gm(*g).SelectedAnswerColor);
                GameObject& sender =
                    g->at("Canvas/Answers/Answer" + std::to_string(at) + "Button/Sender");
                EXPECT_TRUE(sender.activeSelf());
                EXPECT_EQ(RowText(sender, 0)->text, "Ann");
            }
        }
        // The one who took the question is told how it went; the others' time was not up.
        std::vector<std::string> outcomes(4);
        outcomes[turn.who] = turn.right ? "Right! +10" : "Wrong \u221210";
        EXPECT_EQ(Outcomes(), outcomes) << "question " << n;
        if (n == 1) {
            // Revealed two seconds after the lock, the next question two after that.
            ASSERT_TRUE(run_.Until([&] { return Gm(host).currentCount == 2; }));
            EXPECT_NEAR(host.device().Time() - lockedAt, 4, 3 * kFrame);
            EXPECT_EQ(Gm(who).currentScore, scoreBefore + 10);
        }
    }
    ASSERT_TRUE(WaitEnd());

    // Every device holds every player's answers, in the same order.
    for (GameDevice* g : All())
        for (size_t p = 0; p < 4; ++p)
            EXPECT_EQ(Recorded(*g, static_cast<int32_t>(p + 1)), expected[p]) << "player " << p + 1;
    // 50, the later 30, the earlier 30; a sum of -50 scores 0 with no right answers.
    const std::vector<Players_Tabel> table{{"Ben", 25, 7, 6, 1, 50},
                                           {"Cid", 25, 7, 5, 2, 30},
                                           {"Ann", 25, 5, 4, 1, 30},
                                           {"Teacher", 25, 5, 0, 5, 0}};
    EXPECT_EQ(Gm(host).PlayersTabel, table);
    for (size_t k = 0; k < 4; ++k) {
        GameDevice& g = *All()[k];
        EXPECT_EQ(Gm(g).PlayersScoresList->Data, table);
        EXPECT_TRUE(g.at("Canvas/EndQuizWindow/Card/BackToScores").activeSelf());
        EXPECT_FALSE(Locked(g));
        auto rows = Rows(g, kTableRows, 5);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"Ben", "25/7", "6", "1", "50"}));
        EXPECT_EQ(rows[3], (std::vector<std::string>{"Teacher", "25/5", "0", "5", "0"}));
        // The podium: the table's first three, the two on 30 sharing 2nd place.
        EXPECT_EQ(Podium(g), (std::vector<std::string>{"Ben 1", "Cid 2", "Ann 2"}));
        // Its own answers, as given on this device.
        EXPECT_EQ(*Gm(g).ClientQuestionsSaved.Questions, expected[k]);
        auto answers = Rows(g, kAnswerRows, 3);
        ASSERT_EQ(answers.size(), expected[k].size());
        EXPECT_EQ(answers[0][2], TextOrEmpty(expected[k][0].myAnswer));
    }
    // Scores brings the table back in front of the menu that covered it.
    GameDevice& ann = *All()[1];
    ann.at("Canvas/BackToMainMenuWindow").SetActive(true);
    ASSERT_TRUE(ann.at("Canvas/EndQuizWindow/Card/BackToScores").GetComponent<Button>()->Click());
    EXPECT_FALSE(ann.at("Canvas/BackToMainMenuWindow").activeSelf());
    EXPECT_TRUE(ann.at("Canvas/EndQuizWindow/Card/PlayersScores").activeInHierarchy());
    // The host saved what is left of its working bank just before the end.
    auto bytes = ReadFileBytes((host.dataDir() / "file.db").string());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(ReadQuestionBank(*bytes)->size(), 5u) << "30 questions less the 25 asked";
}

TEST_F(NetworkedQuiz, AnswersThatCrossOnTheNetworkAreAllRecordedAndTheHostDrawsOneNextQuestion) {
    SetUpGame({"Ann", "Ben", "Cid"});
    QuestionsList* bank = QuestionsList::instance(host_->device());
    const size_t left = bank->QuestionDataData->size();
    // Both press before either lock can have arrived.
    const std::string annWord = Answer(*students_[0], true);
    const std::string benWord = Answer(*students_[1], false);
    ASSERT_TRUE(WaitRecorded(2, 1));
    ASSERT_TRUE(WaitRecorded(3, 1));
    for (GameDevice* g : All()) {
        EXPECT_EQ(TextOrEmpty(Recorded(*g, 2)[0].myAnswer), annWord);
        EXPECT_EQ(TextOrEmpty(Recorded(*g, 3)[0].myAnswer), benWord);
        EXPECT_EQ(Recorded(*g, 3)[0].score, -10);
        // Both marked, each with its player's name.
        for (auto [word, name] : {std::pair{annWord, "Ann"}, std::pair{benWord, "Ben"}}) {
            int at = g->PositionOf(word);
            EXPECT_EQ(
                RowText(g->at("Canvas/Answers/Answer" + std::to_string(at) + "Button/Sender"), 0)
                    ->text,
                name);
        }
    }
    ASSERT_TRUE(WaitQuestion(2));
    // Both result steps fell due together; a second next question would have followed at once.
    RunFor(1);
    EXPECT_EQ(Gm(*host_).currentCount, 2);
    EXPECT_EQ(bank->QuestionDataData->size(), left - 1);
    for (GameDevice* g : students_) EXPECT_EQ(Gm(*g).questionNumber(), 2);
}

TEST_F(NetworkedQuiz, AQuestionSentFromTheQuestionsPanelIsNotDrawnAgainInThatGame) {
    SetUpGame({"Ann"});
    QuestionsList* bank = QuestionsList::instance(host_->device());
    GameObject* panel = host_->device().Find("HostQuestions");
    ASSERT_NE(panel, nullptr);
    ButtonsList* list = panel->GetComponent<CreateEditManager>()->bList.get();
    ASSERT_NE(list, nullptr);
    auto inBank = [&](const std::string& question) {
        return std::count_if(
            bank->QuestionDataData->begin(), bank->QuestionDataData->end(),
            [&](const Question_Data& q) { return TextOrEmpty(q.question) == question; });
    };
    struct Case {
        const char* kind;
        Btn_Data sent;
        long takenOff;
    };
    const Case cases[] = {
        {"one of the bank's", ToBtnData(bank->QuestionDataData->back()), 1},
        {"one of a file's only", {"Only in a file?", "yes", "no", "", "", kQuestionSeconds}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const size_t left = bank->QuestionDataData->size();
        const std::string question = TextOrEmpty(c.sent.question);
        ASSERT_EQ(inBank(question), c.takenOff);
        list->OnButtonClick(c.sent, 0);
        EXPECT_EQ(Gm(*host_).ServerSentQuestion, question);
        EXPECT_EQ(inBank(question), 0) << "the next draws cannot ask it again";
        EXPECT_EQ(bank->QuestionDataData->size(), left - static_cast<size_t>(c.takenOff));
    }
}

// Each device shuffles on its own, so a chosen answer travels as its text; texts that differ only
// in vowel marks must still be told apart, drawn, marked and scored as what they are.
TEST_F(NetworkedQuiz, AnswersThatDifferOnlyInTheirMarksAreToldApartOnEveryDevice) {
    SetUpGame({"Ann", "Ben"});
    const std::vector<std::string> answers = {"كُتِبَ", "كَتَبَ", "كَتَّبَ"};
    const std::string question = "الفعل المبني للمجهول؟";
    ButtonsList* list =
        host_->device().Find("HostQuestions")->GetComponent<CreateEditManager>()->bList.get();
    ASSERT_NE(list, nullptr);
    struct Case {
        GameDevice* student;
        int32_t id;
        size_t pick;
        int32_t score;
    };
    const Case cases[] = {
        {students_[0], 2, 1, -10}, {students_[1], 3, 0, 10}, {students_[0], 2, 2, -10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(answers[c.pick]);
        const size_t before = Recorded(*host_, c.id).size();
        list->OnButtonClick({question, answers[0], answers[1], answers[2], "", kQuestionSeconds},
                            0);
        ASSERT_TRUE(run_.Until([&] {
            for (GameDevice* g : All())
                if (Gm(*g).ServerSentQuestion != question || Locked(*g)) return false;
            return true;
        }));
        const int at = c.student->PositionOf(answers[c.pick]);
        ASSERT_NE(at, 0);
        ASSERT_TRUE(c.student->at("Canvas/Answers/Answer" + std::to_string(at) + "Button")
                        .GetComponent<Button>()
                        ->Click());
        ASSERT_TRUE(run_.Until([&] {
            for (GameDevice* g : All())
                if (Recorded(*g, c.id).size() != before + 1) return false;
            return true;
        }));
        for (GameDevice* g : All()) {
            std::vector<std::string> drawn;
            for (int i = 1; i <= 3; ++i) drawn.push_back(Gm(*g).AnswerLabel(i)->text);
            std::sort(drawn.begin(), drawn.end());
            std::vector<std::string> typed = answers;
            std::sort(typed.begin(), typed.end());
            EXPECT_EQ(drawn, typed);
            const Question_form got = Recorded(*g, c.id).back();
            EXPECT_EQ(TextOrEmpty(got.myAnswer), answers[c.pick]);
            EXPECT_EQ(got.score, c.score);
            const int marked = g->PositionOf(answers[c.pick]);
            for (int i = 1; i <= 3; ++i)
                EXPECT_EQ(g->background(i) == Gm(*g).SelectedAnswerColor, i == marked)
                    << "tile " << i;
        }
    }
}

TEST_F(NetworkedQuiz, AChosenFileShorterThanTheGameEndsItAfterItsLastQuestionAndSparesTheBank) {
    // Questions in the file the host opens in its Questions panel during question 1.
    for (const int inFile : {0, 2}) {
        SCOPED_TRACE(std::to_string(inFile) + " questions in the chosen file");
        run_ = LanRun{};
        students_.clear();
        devices_.clear();
        SetUpGame({"Ann"});
        std::vector<Btn_Data> file;
        for (int i = 1; i <= inFile; ++i)
            file.push_back({"Chosen " + std::to_string(i) + "?", "C" + std::to_string(i), "x", "y",
                            "z", kQuestionSeconds});
        const std::string path = (host_->dataDir() / "short.qen").string();
        ASSERT_TRUE(WriteFileAtomic(path, WriteQuestionFile(file)).ok());
        GameObject* panel = host_->device().Find("HostQuestions");
        ASSERT_NE(panel, nullptr);
        panel->GetComponent<CreateEditManager>()->SelectedFile(path);

        // Nobody answers: each question times out and the next is drawn from the file.
        std::vector<std::string> asked;
        for (int32_t n = 2; n <= inFile + 1; ++n) {
            ASSERT_TRUE(WaitQuestion(n, 20)) << "question " << n;
            asked.push_back(Gm(*students_[0]).ServerSentQuestion);
        }
        std::sort(asked.begin(), asked.end());
        std::vector<std::string> chosen;
        for (const Btn_Data& b : file) chosen.push_back(TextOrEmpty(b.question));
        EXPECT_EQ(asked, chosen);
        ASSERT_TRUE(WaitEnd()) << "the game ends when the bank has nothing left to draw";
        const int32_t played = inFile + 1;
        ASSERT_EQ(Gm(*host_).PlayersTabel.size(), 2u);
        for (const Players_Tabel& row : Gm(*host_).PlayersTabel)
            EXPECT_EQ(row.questionsCount, played) << row.name;
        EXPECT_EQ(Gm(*students_[0]).PlayersScoresList->Data, Gm(*host_).PlayersTabel);

        // The working bank lost only the one question drawn from it.
        auto bytes = ReadFileBytes((host_->dataDir() / "file.db").string());
        ASSERT_TRUE(bytes);
        auto stored = ReadQuestionBank(*bytes);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->size(), 29u);
        for (const Question_Data& q : *stored)
            EXPECT_EQ(TextOrEmpty(q.question).rfind("Chosen", 0), std::string::npos);

        // A restart plays a whole game from the working bank again.
        host_->device().Call(Gm(*host_), "Send_Networking_RestartGame");
        ASSERT_TRUE(WaitQuestion(1));
        EXPECT_EQ(Quiz(host_->device()).MaxQuestionsCount, 25);
        EXPECT_EQ(host_->text("Canvas/TopBar/ProgressBox/Progress"), "25/1");
    }
}

// A game created with a question file draws every question from it, as long as the file, and so
// does its restart; the working bank keeps all its own. A file gone by a restart is said in the
// log, and the game draws from the working bank.
TEST_F(NetworkedQuiz, AGameCreatedWithAQuestionFileDrawsItsQuestionsFromIt) {
    const std::filesystem::path dir = testing::FreshDir("chosen");
    std::vector<Btn_Data> file;
    for (int i = 1; i <= 3; ++i)
        file.push_back({"Chosen " + std::to_string(i) + "?", "C" + std::to_string(i), "x", "y", "z",
                        kQuestionSeconds});
    questionsFile_ = (dir / "class 7b.qen").string();
    ASSERT_TRUE(WriteFileAtomic(questionsFile_, WriteQuestionFile(file)).ok());
    std::vector<std::string> chosen;
    for (const Btn_Data& b : file) chosen.push_back(TextOrEmpty(b.question));
    SetUpGame({"Ann"});
    for (int game = 1; game <= 2; ++game) {
        SCOPED_TRACE(game == 1 ? "the game" : "its restart");
        EXPECT_EQ(host_->text("Canvas/TopBar/ProgressBox/Progress"), "3/1");
        // Nobody answers: each question times out and the next is drawn.
        std::vector<std::string> asked;
        for (int32_t n = 1; n <= 3; ++n) {
            ASSERT_TRUE(WaitQuestion(n, 20)) << "question " << n;
            asked.push_back(Gm(*students_[0]).ServerSentQuestion);
        }
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, chosen);
        ASSERT_TRUE(WaitEnd());
        for (const Players_Tabel& row : Gm(*host_).PlayersTabel)
            EXPECT_EQ(row.questionsCount, 3) << row.name;
        auto bytes = ReadFileBytes((host_->dataDir() / "file.db").string());
        ASSERT_TRUE(bytes);
        auto stored = ReadQuestionBank(*bytes);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->size(), 30u) << "nothing was drawn from the working bank";
        host_->device().Call(Gm(*host_), "Send_Networking_RestartGame");
        ASSERT_TRUE(WaitQuestion(1));
    }
    std::filesystem::remove(questionsFile_);
    host_->device().Call(Gm(*host_), "Send_Networking_RestartGame");
    ASSERT_TRUE(WaitQuestion(1));
    EXPECT_EQ(Quiz(host_->device()).MaxQuestionsCount, 25);
    EXPECT_EQ(Gm(*students_[0]).ServerSentQuestion.rfind("Chosen", 0), std::string::npos);
    const std::vector<Log::Line> lines = host_->device().log().lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const Log::Line& l) {
        return l.level == Log::Level::Warning &&
               l.text.starts_with("The chosen question file was not read: ") &&
               l.text.find(questionsFile_) != std::string::npos;
    }));
}

TEST_F(NetworkedQuiz, TheRestartClearsEveryDeviceAndTheNextGameListsThePlayersWhoAnsweredNothing) {
    SetUpGame({"Ann", "Ben", "Cid"});
    Quiz(host_->device()).MaxQuestionsCount = 1;  // a short game: this question is the last
    Answer(*students_[0], true);
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(Gm(*students_[0]).currentScore, 10);

    ASSERT_TRUE(host_->at("Canvas/EndQuizWindow/Card/Restart").GetComponent<Button>()->Click());
    ASSERT_TRUE(run_.Until([&] {
        for (GameDevice* g : All())
            if (g->at("Canvas/EndQuizWindow").activeSelf()) return false;
        return true;
    }));
    const double restartedAt = host_->device().Time();
    for (GameDevice* g : All()) {
        Network_GameManager& gm = Gm(*g);
        EXPECT_EQ(gm.currentScore, 0);
        EXPECT_EQ(gm.currentRightAnswersCount, 0);
        EXPECT_EQ(g->text("Canvas/TopBar/ScoreBox/Score"), "0");
        EXPECT_EQ(g->text("Canvas/TopBar/RightAnswersBox/RightAnswers"), "0");
        EXPECT_EQ(g->text("Canvas/TopBar/ProgressBox/Progress"),
                  std::to_string(Quiz(g->device()).MaxQuestionsCount) + "/1");
        EXPECT_EQ(g->text("Canvas/QuestionForm/Question"), "");
        EXPECT_EQ(g->text("Canvas/QuestionForm/Counter"), "0");
        EXPECT_TRUE(gm.ClientQuestionsSaved.Questions->empty());
        EXPECT_TRUE(gm.PlayersScoresList->Data.empty());
        EXPECT_TRUE(gm.PlayersTabel.empty());
        EXPECT_FALSE(Locked(*g));
        ASSERT_EQ(Players(*g).size(), 4u) << "the players stay";
        for (const Player_data& p : Players(*g)) EXPECT_TRUE(p.Questions->empty());
    }
    ASSERT_TRUE(run_.Until([&] { return Gm(*host_).currentCount == 1; }));
    EXPECT_NEAR(host_->device().Time() - restartedAt, 2, 3 * kFrame);

    // The next game: Ann answers, nobody else does.
    Quiz(host_->device()).MaxQuestionsCount = 2;
    ASSERT_TRUE(WaitQuestion(1));
    Answer(*students_[0], false);
    ASSERT_TRUE(WaitQuestion(2));
    ASSERT_TRUE(WaitEnd());
    const std::vector<Players_Tabel> table{{"Cid", 2, 0, 0, 0, 0},
                                           {"Ben", 2, 0, 0, 0, 0},
                                           {"Ann", 2, 1, 0, 1, 0},
                                           {"Teacher", 2, 0, 0, 0, 0}};
    for (GameDevice* g : All()) EXPECT_EQ(Gm(*g).PlayersScoresList->Data, table);
}

// Nothing of the interrupted game acts in the new one: not the step after an answer (a second
// first question) and not a countdown that runs out (a locked, revealed first question).
TEST_F(NetworkedQuiz, ARestartDuringATurnLeavesOneOpenFirstQuestion) {
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "after an answer" : "near the end of the countdown");
        SetUpGame({"Ann"});
        if (answered) {
            Answer(*students_[0], true);
            ASSERT_TRUE(WaitRecorded(2, 1));
        } else {
            RunFor(kQuestionSeconds - 1);
            ASSERT_TRUE(Gm(*host_).Active_timer);
        }
        host_->device().Call(Gm(*host_), "Send_Networking_RestartGame");
        RunFor(4.5);  // the new first question came at 2 s; its own countdown runs to 5 s
        EXPECT_EQ(Gm(*host_).currentCount, 1);
        for (GameDevice* g : All()) {
            EXPECT_EQ(Gm(*g).questionNumber(), 1);
            EXPECT_FALSE(Locked(*g));
            for (int i = 1; i <= 4; ++i)
                EXPECT_EQ(g->background(i), Gm(*g).currentNormalColors[i - 1]);
            EXPECT_TRUE(Players(*g)[1].Questions->empty());
        }
        run_ = LanRun{};
        students_.clear();
        devices_.clear();
    }
}

TEST_F(NetworkedQuiz, AStudentWhoLeavesStaysInTheTableAndTheHostLeavingEndsTheGameForEveryone) {
    SetUpGame({"Ann", "Ben", "Cid"});
    Quiz(host_->device()).MaxQuestionsCount = 3;
    GameDevice& ann = *students_[0];
    Answer(ann, true);
    ASSERT_TRUE(WaitRecorded(2, 1));
    Manager(ann).Client_Disconnect();
    ASSERT_TRUE(run_.Until(
        [&] { return host_->device().log().Contains("Client Player Leave: Ann  id: 2"); }));
    students_.erase(students_.begin());  // the rest of the game goes on without her

    ASSERT_TRUE(WaitQuestion(2));
    Answer(*students_[0], true);
    ASSERT_TRUE(WaitQuestion(3));  // and question 3 times out
    ASSERT_TRUE(WaitEnd());
    const std::vector<Players_Tabel> table{{"Ben", 3, 1, 1, 0, 10},
                                           {"Ann", 3, 1, 1, 0, 10},
                                           {"Cid", 3, 0, 0, 0, 0},
                                           {"Teacher", 3, 0, 0, 0, 0}};
    for (GameDevice* g : All()) EXPECT_EQ(Gm(*g).PlayersScoresList->Data, table);

    // The host goes back to the main menu: its server stops and every student is let go.
    ASSERT_TRUE(host_->at("Canvas/EndQuizWindow/Card/MainMenu").GetComponent<Button>()->Click());
    ASSERT_TRUE(run_.Until([&] {
        for (GameDevice* s : students_)
            if (net::Net(s->device()).connected()) return false;
        return host_->device().activeScene() == "MainMenu";
    }));
    host_->device().Frame();
    EXPECT_EQ(host_->device().Find("_Server"), nullptr);
    EXPECT_FALSE(net::Net(host_->device()).serverRunning());
    EXPECT_FALSE(net::Net(host_->device()).connected());
    EXPECT_NE(NetworkManager::instance(host_->device()), nullptr) << "the menu's new one";
}

TEST_F(NetworkedQuiz, AStudentCannotDriveTheGameAnswerForAnotherOrAwardItselfPoints) {
    SetUpGame({"Ann", "Ben"});
    GameDevice& ann = *students_[0];
    GameDevice& ben = *students_[1];
    net::Network& fromAnn = net::Net(ann.device());
    const char* id = Network_GameManager::kIdentity;
    const std::string question = Gm(ben).ServerSentQuestion;
    fromAnn.Send(id, "Client_Receive_Question", net::Target::Others,
                 {std::string("Fake?"), std::string("a"), std::string("b"), std::string(""),
                  std::string(""), int32_t{5}, int32_t{9}});
    fromAnn.Send(id, "Client_Receive_Counter", net::Target::Others, {int32_t{77}});
    fromAnn.Send(id, "Client_Receive_TimeFinished", net::Target::Others, {});
    fromAnn.Send(id, "Server_Client_Receive_EndQuiz", net::Target::Others,
                 {std::vector<Players_Tabel>{{"Ann", 25, 25, 25, 0, 250}}});
    fromAnn.Send(id, "RestartNetworkGame", net::Target::Others, {});
    fromAnn.Send(id, "Send_Networking_RestartGame", net::Target::Others, {});
    // An answer in Ben's name, then one of her own that claims points for a wrong answer.
    fromAnn.Send(id, "Receive_Scores", net::Target::Others,
                 {int32_t{3}, int32_t{10}, Gm(ann).correctAnswer, std::string("Ben")});
    const std::string wrong = Gm(ann).words[Gm(ann).correctAnswerNumber == 1 ? 1 : 0];
    fromAnn.Send(id, "Receive_Scores", net::Target::Others,
                 {int32_t{2}, int32_t{10}, wrong, std::string("Ann")});

    ASSERT_TRUE(run_.Until(
        [&] { return Recorded(*host_, 2).size() == 1 && Recorded(ben, 2).size() == 1; }));
    RunFor(0.5);  // whatever else was sent has arrived by now
    for (GameDevice* g : {host_, &ben}) {
        EXPECT_EQ(Recorded(*g, 2)[0].score, -10) << "recorded as the wrong answer it is";
        EXPECT_TRUE(Recorded(*g, 3).empty()) << "nobody answers for Ben";
        EXPECT_EQ(g->text("Canvas/QuestionForm/Question"), question);
        EXPECT_NE(g->text("Canvas/QuestionForm/Counter"), "77");
        EXPECT_FALSE(g->at("Canvas/EndQuizWindow").activeSelf());
        EXPECT_TRUE(
            g->device().log().Contains("Receive_Scores: player 2 may not answer for player 3"));
    }
    EXPECT_TRUE(
        ben.device().log().Contains("Remote call Network_GameManager.Client_Receive_Question from "
                                    "player 2: only the host may call it; refused"));
    EXPECT_EQ(Gm(*host_).currentCount, 1);
}

TEST_F(NetworkedQuiz, RepeatedAnswersAndAStudentsOwnRecordEarnNothingAndLargeScoresDoNotWrap) {
    SetUpGame({"Ann", "Ben"});
    Quiz(host_->device()).MaxQuestionsCount = 2;
    GameDevice& ann = *students_[0];
    net::Network& fromAnn = net::Net(ann.device());
    const char* id = Network_GameManager::kIdentity;
    // A modified client: the right answer a hundred times in one turn, then its own record
    // rewritten with 250 points under another name.
    for (int i = 0; i < 100; ++i)
        fromAnn.Send(id, "Receive_Scores", net::Target::Others,
                     {int32_t{2}, int32_t{10}, Gm(ann).correctAnswer, std::string("Ann")});
    auto forged =
        std::make_shared<std::vector<Question_form>>(25, Question_form{"q", "r", "r", 10});
    fromAnn.Send(Network_Send_Receive::kIdentity, "Update_One_Player_Data", net::Target::Others,
                 {Player_data{2, "Winner", forged}});
    ASSERT_TRUE(run_.Until([&] {
        return Recorded(*host_, 2).size() == 1 && Recorded(*students_[1], 2).size() == 1 &&
               host_->device().log().Contains(
                   "Remote call Network_Send_Receive.Update_One_Player_Data from player 2: only "
                   "the host "
                   "may call it; refused");
    }));
    for (GameDevice* g : {host_, students_[1]}) {
        EXPECT_EQ(Recorded(*g, 2).size(), 1u) << "one answer per player and turn";
        EXPECT_EQ(TextOrEmpty(Players(*g)[1].name), "Ann");
        EXPECT_TRUE(g->device().log().Contains(
            "Receive_Scores: player 2 answered this question already; ignored"));
    }
    ASSERT_TRUE(WaitQuestion(2));
    // Scores as large as an int32 holds (from a report, say) are summed without wrapping.
    for (int k = 0; k < 2; ++k)
        Players(*host_)[2].Questions->push_back(
            {"q", "r", "m", std::numeric_limits<int32_t>::max()});
    ASSERT_TRUE(WaitEnd());
    const std::vector<Players_Tabel> table{{"Ben", 2, 2, 0, 2, std::numeric_limits<int32_t>::max()},
                                           {"Ann", 2, 1, 1, 0, 10},
                                           {"Teacher", 2, 0, 0, 0, 0}};
    for (GameDevice* g : All()) EXPECT_EQ(Gm(*g).PlayersScoresList->Data, table);
}

// Over a slow link an answer can reach the others after the host's next question.
TEST_F(NetworkedQuiz, AnAnswerToTheLastQuestionArrivingInTheNextTakesNoPlaceThere) {
    SetUpGame({"Ann", "Ben"});
    GameDevice& ann = *students_[0];
    const std::string late = Gm(ann).correctAnswer;
    Answer(*students_[1], true);
    ASSERT_TRUE(WaitQuestion(2));
    const std::vector<std::string>& shown = Gm(ann).words;
    ASSERT_EQ(std::find(shown.begin(), shown.end(), late), shown.end());
    for (int k = 0; k < 3; ++k)
        net::Net(ann.device())
            .Send(Network_GameManager::kIdentity, "Receive_Scores", net::Target::Others,
                  {int32_t{2}, int32_t{10}, late, std::string("Ann")});
    const std::string line = "Receive_Scores: player 2 answered another question; ignored";
    ASSERT_TRUE(run_.Until([&] { return host_->device().log().Count(line) == 3; }));
    // A student sees other players' late answers in every big class: one quiet line a turn.
    Log& ben = students_[1]->device().log();
    ASSERT_TRUE(run_.Until([&] { return ben.Contains(line); }));
    for (int k = 0; k < 10; ++k) run_.Step();
    EXPECT_EQ(ben.Count(line), 1u);
    for (const Log::Line& l : ben.lines())
        EXPECT_TRUE(l.text != line || l.level == Log::Level::Info) << "not a warning there";
    EXPECT_TRUE(Recorded(*host_, 2).empty());
    EXPECT_FALSE(Locked(*host_));
    // Her answer to this question still counts.
    Answer(ann, true);
    ASSERT_TRUE(WaitRecorded(2, 1));
    for (GameDevice* g : All()) EXPECT_EQ(Recorded(*g, 2)[0].score, 10);
}

// A student's device that stops reading its socket mid-game (frozen, or a modified client):
// the host cuts it once its queue is full, and the game goes on for the others.
TEST_F(NetworkedQuiz, AStudentThatStopsReadingMidGameIsCutAndTheOthersFinishWithOneTable) {
    std::unique_ptr<testing::RawPeer> stalled;
    SetUpGame({"Ann", "Ben"}, [&](uint16_t port) -> size_t {
        stalled = std::make_unique<testing::RawPeer>(port, 4096);
        EXPECT_EQ(stalled->Hello("Stalled"), 2);
        stalled->Send(net::wire::FrameJoin(0, true));
        EXPECT_TRUE(run_.Until([&] { return Players(*host_).size() == 2; }));
        return 1;
    });
    Quiz(host_->device()).MaxQuestionsCount = 2;
    // Large calls to everyone, as many as it takes to fill the stalled one's queue; the others
    // read them as they come.
    std::vector<testing::Probe*> probes;
    for (GameDevice* g : All()) {
        auto& probe = g->device().CreateObject("Probe").AddComponent<testing::Probe>();
        net::Net(g->device()).Register("Probe", probe);
        probes.push_back(&probe);
    }
    const std::string kicked =
        "Player 2: stopped reading, over 4 MiB waiting to be sent; disconnected";
    const std::string chunk(32 * 1024, 'c');
    int sent = 0;
    while (sent < 512 && !testing::LogHas(host_->device().log(), kicked)) {
        net::Net(host_->device()).Send("Probe", "Note", net::Target::Others, {chunk});
        if (++sent % 16 == 0) run_.Step();
    }
    ASSERT_TRUE(run_.Until([&] { return testing::LogHas(host_->device().log(), kicked); }))
        << sent << " calls sent";
    ASSERT_TRUE(run_.Until([&] {
        return probes[1]->received.size() == static_cast<size_t>(sent) &&
               probes[2]->received.size() == static_cast<size_t>(sent);
    }));

    Answer(*students_[0], true);
    ASSERT_TRUE(WaitQuestion(2));
    Answer(*students_[1], false);
    ASSERT_TRUE(WaitEnd());
    const std::vector<Players_Tabel> table{{"Ann", 2, 1, 1, 0, 10},
                                           {"Ben", 2, 1, 0, 1, 0},
                                           {"Stalled", 2, 0, 0, 0, 0},
                                           {"Teacher", 2, 0, 0, 0, 0}};
    for (GameDevice* g : All()) EXPECT_EQ(Gm(*g).PlayersScoresList->Data, table);
    EXPECT_TRUE(net::Net(host_->device()).connected()) << "the host's own connection stays";
    EXPECT_TRUE(stalled->ClosedByServer());
}

TEST_F(NetworkedQuiz, AStudentThatLosesItsHostNeverDrivesAndOffersRejoinOrTheMenu) {
    SetUpGame({"Ann"});
    GameDevice& ann = *students_[0];
    net::Net(host_->device()).StopServer();
    ASSERT_TRUE(run_.Until([&] { return ann.at("Canvas/LostHostWindow").activeSelf(); }));
    EXPECT_EQ(ann.text("Canvas/LostHostWindow/Card/Title"), "The connection to the host was lost");
    EXPECT_TRUE(ann.at("Canvas/LostHostWindow/Card/Rejoin").activeSelf());
    // Past its question's time and the result steps: it draws nothing of its own.
    const uint64_t turn = Gm(ann).questionTurn();
    for (int i = 0; i < 10 * 60; ++i) ann.device().Frame();
    EXPECT_EQ(Gm(ann).questionTurn(), turn);
    EXPECT_EQ(Gm(ann).currentCount, 0);
    ASSERT_TRUE(ann.at("Canvas/LostHostWindow/Card/MainMenu").GetComponent<Button>()->Click());
    ASSERT_TRUE(run_.Until([&] { return ann.device().activeScene() == "MainMenu"; }));
}

TEST_F(NetworkedQuiz, AStudentCutMidGameRejoinsWithItsAnswersAndAKickedOneCannot) {
    SetUpGame({"Ann", "Ben"});
    Quiz(host_->device()).MaxQuestionsCount = 3;
    GameDevice& ann = *students_[0];
    GameDevice& ben = *students_[1];
    Answer(ann, true);
    ASSERT_TRUE(WaitRecorded(2, 1));
    ASSERT_TRUE(WaitQuestion(2));
    // Her link drops; she comes back by herself into the current turn with her old id.
    net::Net(ann.device()).Disconnect();
    ASSERT_TRUE(run_.Until([&] { return ann.at("Canvas/LostHostWindow").activeSelf(); }));
    ASSERT_TRUE(run_.Until([&] {
        return !ann.at("Canvas/LostHostWindow").activeSelf() && net::Net(ann.device()).inChannel();
    }));
    EXPECT_EQ(net::Net(ann.device()).me().id, 2);
    EXPECT_TRUE(host_->device().log().Contains("Client Player Rejoin: Ann  id: 2"));
    ASSERT_TRUE(run_.Until([&] { return Gm(ann).questionNumber() == Gm(*host_).currentCount; }));
    EXPECT_EQ(Gm(ann).ServerSentQuestion, Gm(*host_).ServerSentQuestion);
    ASSERT_TRUE(WaitQuestion(3, 15));
    Answer(ann, true);
    ASSERT_TRUE(WaitEnd());
    const std::vector<Players_Tabel> table{
        {"Ann", 3, 2, 2, 0, 20}, {"Ben", 3, 0, 0, 0, 0}, {"Teacher", 3, 0, 0, 0, 0}};
    for (GameDevice* g : All()) EXPECT_EQ(Gm(*g).PlayersScoresList->Data, table);

    // The host takes Ben out: he is told so and his token no longer lets him in.
    Manager(*host_).RemovePlayer(3);
    ASSERT_TRUE(run_.Until([&] { return ben.at("Canvas/LostHostWindow").activeSelf(); }));
    EXPECT_EQ(ben.text("Canvas/LostHostWindow/Card/Title"),
              "You were removed from the game by the host");
    EXPECT_FALSE(ben.at("Canvas/LostHostWindow/Card/Rejoin").activeSelf());
    EXPECT_FALSE(net::Net(ben.device()).CanRejoin());
    net::Net(ben.device()).Rejoin();  // without a token he is a late joiner
    ASSERT_TRUE(run_.Until([&] {
        return ben.device().log().Contains(
            "Send_RejectedMSG_To_Client: Sorry, The game has been started");
    }));
    EXPECT_NE(net::Net(ben.device()).me().id, 3);
    EXPECT_EQ(Players(*host_).size(), 3u);
}

// Two students who give the same name are two rows with their own answers, on every device's
// results and in the report the host saves.
TEST_F(NetworkedQuiz, TwoStudentsNamedAliAreToldApartInTheResultsAndTheSavedReport) {
    SetUpGame({"Ali", "Ali"});
    Quiz(host_->device()).MaxQuestionsCount = 2;
    GameDevice& first = *students_[0];
    GameDevice& second = *students_[1];
    EXPECT_EQ(first.text("Canvas/TopBar/PlayerName"), "Ali");
    EXPECT_EQ(second.text("Canvas/TopBar/PlayerName"), "Ali 2") << "told its number";
    std::vector<std::vector<Question_form>> expected(2);
    for (int32_t n = 1; n <= 2; ++n) {
        ASSERT_TRUE(WaitQuestion(n)) << n;
        GameDevice& who = n == 1 ? first : second;
        const bool right = n == 1;
        const std::string question = Gm(who).ServerSentQuestion, answer = Gm(who).correctAnswer;
        const std::string word = Answer(who, right);
        expected[size_t(n - 1)].push_back({question, answer, word, right ? 10 : -10});
        ASSERT_TRUE(WaitRecorded(n + 1, 1)) << n;
    }
    ASSERT_TRUE(WaitEnd());
    for (GameDevice* g : All()) {
        EXPECT_EQ(Recorded(*g, 2), expected[0]);
        EXPECT_EQ(Recorded(*g, 3), expected[1]);
        std::map<std::string, std::vector<std::string>> rows;
        for (auto& row : Rows(*g, kTableRows, 5)) rows[row[0]] = row;
        EXPECT_EQ(rows["Ali"], (std::vector<std::string>{"Ali", "2/1", "1", "0", "10"}));
        EXPECT_EQ(rows["Ali 2"], (std::vector<std::string>{"Ali 2", "2/1", "0", "1", "0"}));
    }

    // The teacher saves the report as the end window offers, and it reads back the same.
    ASSERT_TRUE(host_->at("Canvas/EndQuizWindow/Card/SaveReport").GetComponent<Button>()->Click());
    GameObject& card = host_->at("Canvas/SaveReportWindow/Card");
    ASSERT_TRUE(card.activeInHierarchy());
    auto& students = *card.Find("Students")->GetComponent<ButtonsList_students>();
    run_.Step();  // the browser opens the reports folder
    students.SaveFileName->SetText("class");
    ASSERT_TRUE(card.Find("Save")->GetComponent<Button>()->Click());
    ASSERT_EQ(students.StatusText->text, "Saved class.rpt");
    auto bytes = ReadFileBytes(students.fManager->FolderShown() + "/class.rpt");
    ASSERT_TRUE(bytes);
    auto report = ReadReport(*bytes);
    ASSERT_TRUE(report) << report.error();
    std::map<std::string, std::vector<Question_form>> answers;
    for (const Player_data& p : *report)
        answers[TextOrEmpty(p.name)] = p.Questions ? *p.Questions : std::vector<Question_form>{};
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers["Ali"], expected[0]);
    EXPECT_EQ(answers["Ali 2"], expected[1]);
}

// Lines a modified student program can cause by the thousand: a few on every device and a count
// of the rest, while another student's lines of the same kinds are still written.
TEST_F(NetworkedQuiz, FloodsOfRepeatedAnswersOrLateJoinsWriteAFewLinesOnEveryDevice) {
    SetUpGame({"Ann", "Ben", "Cat"});
    GameDevice& ann = *students_[0];
    GameDevice& ben = *students_[1];
    GameDevice& cat = *students_[2];
    const auto lines = [](GameDevice& g, const std::string& part) {
        size_t n = 0;
        for (const auto& l : g.device().log().lines()) n += l.text.find(part) != std::string::npos;
        return n;
    };
    const auto answer = [&](GameDevice& g, int32_t player, const char* name) {
        net::Net(g.device())
            .Send(Network_GameManager::kIdentity, "Receive_Scores", net::Target::Others,
                  {player, int32_t{10}, Gm(g).correctAnswer, std::string(name)});
    };
    // Ann's note after her answers says on each device that they have all been taken.
    std::vector<testing::Probe*> probes;
    for (GameDevice* g : {host_, &cat}) {
        auto& probe = g->device().CreateObject("Probe").AddComponent<testing::Probe>();
        net::Net(g->device()).Register("Probe", probe);
        probes.push_back(&probe);
    }
    for (int i = 0; i < 9000; ++i) answer(ann, 2, "Ann");
    net::Net(ann.device()).Send("Probe", "Note", net::Target::Others, {std::string("taken")});
    ASSERT_TRUE(run_.Until(
        [&] { return !probes[0]->received.empty() && !probes[1]->received.empty(); }, 30));
    for (GameDevice* g : {host_, &cat}) {
        ASSERT_TRUE(run_.Until([&] {
            return testing::LogHas(g->device().log(), " more from player 2 (Receive_Scores)");
        }));
        // Her first lines, a count for each window of 1, 2, 4 ... seconds that she went on, and
        // the turn's one line for answers after its end. A loaded machine may deliver the flood
        // in bursts with quiet spells between them, and a burst after a quiet spell is allowed
        // its first lines again: a few windows' worth, not thousands.
        EXPECT_LE(lines(*g, "player 2"), size_t(3 * (PeerLines::kLinesPerWindow + 4)));
    }
    // Ben's double tap in the next turn, while Ann's lines are still only counted. The flood
    // may have outlasted a turn or two on a loaded machine.
    ASSERT_TRUE(WaitQuestion(Gm(*host_).questionNumber() + 1));
    answer(ben, 3, "Ben");
    answer(ben, 3, "Ben");
    for (GameDevice* g : {host_, &cat})
        ASSERT_TRUE(run_.Until([&] {
            return g->device().log().Contains(
                "Receive_Scores: player 3 answered this question already; ignored");
        }));

    // A device that joins the started game again and again: refused each time, as it is told.
    const uint16_t port = net::Net(host_->device()).serverPort();
    for (int i = 0; i < 200; ++i) {
        testing::RawPeer late(port, 0, "127.0.0.2");
        ASSERT_GT(late.Hello("Late"), 0) << i;
        late.Send(net::wire::FrameJoin(0, true));
        std::optional<net::wire::ServerMessage> m;
        do m = late.Read();
        while (m && m->type != net::wire::Type::Joined);
        ASSERT_TRUE(m) << i;
    }
    for (GameDevice* g : {host_, &cat})
        ASSERT_TRUE(run_.Until(
            [&] { return testing::LogHas(g->device().log(), " more from late joiners (joins)"); }));
    for (GameDevice* g : {host_, &cat}) {
        EXPECT_LE(lines(*g, "Late"), size_t(3 * (PeerLines::kLinesPerWindow + 4)));
    }
    // A student whose link blinks is back in its seat, and every device says so.
    net::Net(ben.device()).Disconnect();
    ASSERT_TRUE(run_.Until([&] {
        return net::Net(ben.device()).inChannel() &&
               host_->device().log().Contains("Client Player Rejoin: Ben  id: 3") &&
               cat.device().log().Contains("Client Player Join: Ben  id: 3");
    }));
}

// 40,000 hellos from eight other devices, half of them asking to join the started game too:
// a student whose connection is cut afterwards is back in her seat and ends with the host's table.
TEST_F(NetworkedQuiz, AfterAHelloFloodACutStudentRejoinsItsSeatAndEndsWithTheHostsTable) {
    SetUpGame({"Ann", "Ben"});
    Quiz(host_->device()).MaxQuestionsCount = 3;
    GameDevice& ann = *students_[0];
    Answer(ann, true);
    ASSERT_TRUE(WaitRecorded(2, 1));
    const uint16_t port = net::Net(host_->device()).serverPort();
    namespace wire = net::wire;
    const std::string joinAfterHello = wire::FrameHello("Flood") + wire::FrameJoin(0, true);
    int welcomed = 0;
    for (int batch = 0; batch < 400; ++batch) {
        const std::string source = "127.0.0." + std::to_string(2 + batch % 8);
        std::vector<std::unique_ptr<testing::RawPeer>> peers;
        for (int i = 0; i < 100; ++i) {
            peers.push_back(std::make_unique<testing::RawPeer>(port, 0, source.c_str()));
            peers.back()->Send(i % 2 ? joinAfterHello : wire::FrameHello("Flood"));
        }
        for (auto& p : peers) {
            auto m = p->Read();
            welcomed += m && m->type == wire::Type::WelcomeAs;
        }
        run_.Step();  // the class goes on meanwhile
    }
    EXPECT_GT(welcomed, 39000);

    // Her Wi-Fi blinks: she comes back by herself, under her own id.
    net::Net(ann.device()).Disconnect();
    ASSERT_TRUE(run_.Until([&] { return ann.at("Canvas/LostHostWindow").activeSelf(); }));
    ASSERT_TRUE(run_.Until([&] {
        return !ann.at("Canvas/LostHostWindow").activeSelf() && net::Net(ann.device()).inChannel();
    }));
    EXPECT_EQ(net::Net(ann.device()).me().id, 2);
    ASSERT_TRUE(WaitEnd());
    const std::vector<Players_Tabel> table{
        {"Ann", 3, 1, 1, 0, 10}, {"Ben", 3, 0, 0, 0, 0}, {"Teacher", 3, 0, 0, 0, 0}};
    for (GameDevice* g : All()) EXPECT_EQ(Gm(*g).PlayersScoresList->Data, table);
}

TEST_F(NetworkedQuiz, TheHostsPlayersTableGreysADroppedStudentUntilBackAndRemovesFromItsRow) {
    SetUpGame({"Ann", "Ben"});
    GameDevice& ann = *students_[0];
    GameDevice& ben = *students_[1];
    ClassPlayersTable& table = *Gm(*host_).ClassPlayers;
    const std::string button = "Canvas/TopBar/PlayersButton";
    EXPECT_FALSE(ann.at(button).activeSelf()) << "a student removes nobody";
    ASSERT_TRUE(host_->at(button).activeSelf());
    ASSERT_TRUE(host_->at(button).GetComponent<Button>()->Click());
    EXPECT_TRUE(host_->at("Canvas/PlayersWindow").activeSelf());
    run_.Step();  // the rebuilt rows' old copies go at the frame's end
    run_.Step();
    auto row = [&](int32_t id) -> GameObject* {
        for (auto& child : table.DataPanel->gameObject().children())
            if (child->activeSelf() && !child->destroyPending() &&
                child->name == std::to_string(id))
                return child.get();
        return nullptr;
    };
    auto nameColor = [&](int32_t id) { return RowText(*row(id), 0)->color; };
    EXPECT_EQ(row(1), nullptr) << "not the host's own row";
    ASSERT_NE(row(2), nullptr);
    ASSERT_NE(row(3), nullptr);
    EXPECT_EQ(RowText(*row(2), 0)->text, "Ann");
    EXPECT_EQ(nameColor(2), table.presentColor);

    // Links that drop and come back many times in one frame recolour the rows they are about,
    // and leave no copies of the table behind.
    const size_t rows = table.DataPanel->gameObject().ChildCount();
    for (int i = 0; i < 52; ++i) table.SetAway(2 + i % 2, i % 4 < 2);
    EXPECT_EQ(table.DataPanel->gameObject().ChildCount(), rows);
    EXPECT_FALSE(table.IsAway(2));
    EXPECT_FALSE(table.IsAway(3));
    EXPECT_EQ(nameColor(2), table.presentColor);
    table.SetAway(3, true);
    EXPECT_EQ(nameColor(3), table.awayColor);
    table.SetAway(3, false);
    EXPECT_EQ(nameColor(3), table.presentColor);

    // Her link drops: greyed while she is away, as before once she is back by herself.
    net::Net(ann.device()).Disconnect();
    ASSERT_TRUE(run_.Until([&] { return table.IsAway(2) && row(2); }));
    EXPECT_EQ(nameColor(2), table.awayColor);
    EXPECT_EQ(nameColor(3), table.presentColor);
    ASSERT_TRUE(run_.Until([&] {
        return !table.IsAway(2) && net::Net(ann.device()).inChannel() && row(2) &&
               nameColor(2) == table.presentColor;
    }));

    // Ben is taken out from his row: told so, out of the table, his record kept for the results.
    ASSERT_TRUE(row(3)->Find("Remove")->GetComponent<Button>()->Click());
    ASSERT_TRUE(run_.Until([&] { return ben.at("Canvas/LostHostWindow").activeSelf(); }));
    EXPECT_EQ(ben.text("Canvas/LostHostWindow/Card/Title"),
              "You were removed from the game by the host");
    EXPECT_FALSE(net::Net(ben.device()).CanRejoin());
    ASSERT_TRUE(run_.Until([&] { return row(3) == nullptr; }));
    EXPECT_NE(row(2), nullptr);
    EXPECT_EQ(Players(*host_).size(), 3u);
}

// Everyone answers, as a modified student program reads its frames: each question comes in its
// own order with nothing to tell the right answer, nobody's answer comes by, and only the reveal,
// to it alone, says where the right one was.
TEST_F(NetworkedQuiz, EveryoneAnswersAStudentReadingItsFramesLearnsTheRightAnswerOnlyAtTheReveal) {
    everyone_ = true;
    std::unique_ptr<testing::RawPeer> peek;
    SetUpGame({"Ann", "Ben"}, [&](uint16_t port) -> size_t {
        peek = std::make_unique<testing::RawPeer>(port);
        EXPECT_EQ(peek->Hello("Peek"), 2);
        peek->Send(net::wire::FrameJoin(0, true));
        EXPECT_TRUE(run_.Until([&] { return Players(*host_).size() == 2; }));
        return 1;
    });
    constexpr int32_t kQuestions = 8;
    Quiz(host_->device()).MaxQuestionsCount = kQuestions;
    int firstIsRight = 0;
    for (int32_t n = 1; n <= kQuestions; ++n) {
        ASSERT_TRUE(WaitQuestion(n)) << n;
        // Nothing on a student says which is right: the host's question does.
        for (size_t k = 0; k < 2; ++k) {
            GameDevice& g = *students_[k];
            const int right = g.PositionOf(Gm(*host_).correctAnswer);
            const int position = k == 0 ? right : (right == 1 ? 2 : 1);
            EXPECT_TRUE(g.at("Canvas/Answers/Answer" + std::to_string(position) + "Button")
                            .GetComponent<Button>()
                            ->Click());
        }
        // Ann's and Ben's answers lock nothing for the other.
        EXPECT_TRUE(Locked(*students_[0]));
        RunFor(0.2);
        EXPECT_FALSE(Gm(*host_).game().revealed()) << "Peek has not answered";
        ASSERT_TRUE(run_.Until([&] { return Gm(*students_[1]).game().revealed(); }));
        const std::string rightText = Gm(*host_).correctAnswer;
        // What Peek was sent for this question, in order.
        std::vector<std::string> order;
        bool revealed = false;
        while (!revealed) {
            auto m = peek->Read(2);
            ASSERT_TRUE(m) << "question " << n;
            if (m->type != net::wire::Type::Deliver) continue;
            EXPECT_NE(m->op, "Client_Receive_Question") << "the call that names the right one";
            EXPECT_NE(m->op, "Receive_Scores") << "another student's answer";
            if (m->op == "Client_Receive_OpenQuestion") {
                ASSERT_EQ(m->args.size(), 7u);
                order.clear();
                for (size_t i = 1; i <= 4; ++i)
                    order.push_back(std::any_cast<std::string>(m->args[i]));
                EXPECT_NE(std::find(order.begin(), order.end(), rightText), order.end());
                firstIsRight += order[0] == rightText;
            } else if (m->op == "Client_Receive_Reveal") {
                ASSERT_FALSE(order.empty()) << "a reveal before its question";
                const auto at = std::any_cast<int32_t>(m->args[0]);
                ASSERT_GE(at, 1);
                EXPECT_EQ(order[static_cast<size_t>(at - 1)], rightText);
                EXPECT_EQ(std::any_cast<int32_t>(m->args[1]), 0) << "Peek did not answer";
                revealed = true;
            }
        }
    }
    EXPECT_LT(firstIsRight, kQuestions) << "the right answer is not always first";
    ASSERT_TRUE(WaitEnd());
    const auto table = Rows(*host_, kTableRows, 6);
    ASSERT_EQ(table.size(), 4u);
    // Every device's podium: Ann alone right, then the first two of the three on no points.
    ASSERT_EQ(table[0][0], "Ann");
    std::vector<std::string> podium;
    for (size_t k = 0; k < 3; ++k) podium.push_back(table[k][0] + " " + table[k][5]);
    EXPECT_EQ(podium[1].substr(podium[1].size() - 2), " 2");
    EXPECT_EQ(podium[2].substr(podium[2].size() - 2), " 2");
    for (GameDevice* g : All()) EXPECT_EQ(Podium(*g), podium) << (g == host_ ? "host" : "student");
}

// The host's "N of M answered" counts each student's answer as it arrives, the teacher among
// the M; no student shows it, nor does the host of a first-answer game.
TEST_F(NetworkedQuiz, TheHostShowsHowManyOfTheClassHaveAnsweredTheQuestion) {
    const auto answered = [](GameDevice& g) -> std::string {
        GameObject& o = g.at("Canvas/QuestionForm/Answered");
        return o.activeSelf() ? o.GetComponent<Text>()->text : "(hidden)";
    };
    everyone_ = true;
    SetUpGame({"Ann", "Ben", "Cat"});
    EXPECT_EQ(answered(*host_), "0 of 4 answered");
    const char* const after[] = {"1 of 4 answered", "2 of 4 answered"};
    for (size_t k = 0; k < 2; ++k) {
        // A student does not know which is right before the reveal: any answer counts.
        ASSERT_TRUE(
            students_[k]->at("Canvas/Answers/Answer1Button").GetComponent<Button>()->Click());
        ASSERT_TRUE(run_.Until([&] { return answered(*host_) == after[k]; }))
            << answered(*host_) << " after student " << k;
    }
    for (GameDevice* s : students_) EXPECT_EQ(answered(*s), "(hidden)");
    // The next question starts again from none.
    ASSERT_TRUE(WaitQuestion(2));
    EXPECT_EQ(answered(*host_), "0 of 4 answered");
}

// A teacher who only hosts shows the class no score of its own, and no "Time's up!" when the
// students' answers end the turn; the students keep theirs.
TEST_F(NetworkedQuiz, TheScreenOfATeacherWhoOnlyHostsShowsNoScoreNorTurnOutcome) {
    everyone_ = true;
    teacherPlays_ = false;
    SetUpGame({"Ann", "Ben"});
    for (GameDevice* g : All())
        for (const char* counter : {"Score", "RightAnswers"})
            EXPECT_EQ(g->at(std::string("Canvas/TopBar/") + counter + "Box/" + counter)
                          .activeInHierarchy(),
                      g != host_)
                << counter;
    // Ann right, Ben wrong: a student is not told which is right, the host is.
    const std::string right = Gm(*host_).correctAnswer;
    for (size_t k = 0; k < 2; ++k) {
        GameDevice& s = *students_[k];
        const int at = s.PositionOf(right);
        ASSERT_TRUE(
            s.at("Canvas/Answers/Answer" + std::to_string(k == 0 ? at : at % 2 + 1) + "Button")
                .GetComponent<Button>()
                ->Click());
    }
    ASSERT_TRUE(run_.Until([&] { return Gm(*host_).game().revealed(); }));
    EXPECT_FALSE(host_->at("Canvas/Feedback").activeSelf()) << host_->text("Canvas/Feedback/Text");
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{"", "Right! +10", "Wrong \u221210"}));
}

TEST_F(NetworkedQuiz, AFirstAnswerGameShowsNoAnsweredCountNorChart) {
    SetUpGame({"Ann", "Ben"});
    Answer(*students_[0], true);
    RunFor(0.3);
    EXPECT_FALSE(host_->at("Canvas/QuestionForm/Answered").activeSelf());
    ASSERT_TRUE(run_.Until([&] { return Gm(*host_).game().revealed(); }));
    EXPECT_FALSE(host_->at("Canvas/QuestionForm/AnswersChart").activeSelf());
}

// After the reveal the host's chart counts the class's answers under its own tiles, whatever
// order each student saw them in, ticks the right one and says the share who were right; no
// student shows it, and the next question takes it away.
TEST_F(NetworkedQuiz, TheHostsChartCountsEachAnswerUnderItsTileAndTicksTheRightOne) {
    everyone_ = true;
    SetUpGame({"Ann", "Ben", "Cat"});
    Network_GameManager& gm = Gm(*host_);
    const std::string right = gm.correctAnswer;
    const std::string wrong = gm.words[0] == right ? gm.words[1] : gm.words[0];
    // Ann and Ben right, Cat wrong, the teacher none: the countdown ends the turn.
    for (const auto& [k, word] :
         std::vector<std::pair<size_t, std::string>>{{0, right}, {1, right}, {2, wrong}}) {
        GameDevice& s = *students_[k];
        ASSERT_TRUE(s.at("Canvas/Answers/Answer" + std::to_string(s.PositionOf(word)) + "Button")
                        .GetComponent<Button>()
                        ->Click());
    }
    const std::string chart = "Canvas/QuestionForm/AnswersChart";
    ASSERT_TRUE(run_.Until([&] { return host_->at(chart).activeSelf(); }));
    EXPECT_TRUE(gm.game().revealed());
    for (int i = 1; i <= 4; ++i) {
        const std::string bar = chart + "/Bars/Bar" + std::to_string(i);
        const std::string& word = gm.words[static_cast<size_t>(i - 1)];
        EXPECT_EQ(host_->text(bar + "/Count"), word == right   ? "2"
                                               : word == wrong ? "1"
                                                               : "0")
            << word;
        EXPECT_EQ(host_->at(bar + "/Mark").activeSelf(), word == right) << word;
        EXPECT_EQ(host_->at(bar + "/Track/Bar").activeSelf(), word == right || word == wrong);
    }
    EXPECT_EQ(host_->text(chart + "/Share"), "50% right (2/4)");
    for (GameDevice* s : students_) EXPECT_FALSE(s->at(chart).activeSelf());
    ASSERT_TRUE(WaitQuestion(2));
    EXPECT_FALSE(host_->at(chart).activeSelf());
}

// A student whose program speaks the connection's older version knows nothing of this game's
// calls: it is told so at the door rather than left waiting for questions it cannot read. The
// first-answer game still takes it.
TEST_F(NetworkedQuiz, AnOlderStudentIsRefusedByAnEveryoneAnswersGameOnlyAndToldWhy) {
    for (bool everyone : {true, false}) {
        GameDevice& host = Add();
        Quiz(host.device()).everyoneAnswers = everyone;
        Manager(host).Create_Server(everyone ? "Everyone" : "First", "Teacher", "10", "QuizScene");
        ASSERT_TRUE(run_.Until([&] { return net::Net(host.device()).inChannel(); }));
        testing::RawPeer old(net::Net(host.device()).serverPort());
        ASSERT_TRUE(old.Send(net::wire::FrameHello("Old", net::kOldestProtocolVersion)));
        auto m = old.Read();
        ASSERT_TRUE(m) << everyone;
        if (everyone) {
            EXPECT_EQ(m->type, net::wire::Type::Refused);
            EXPECT_EQ(m->text, "This game needs a newer Quillmark");
            EXPECT_TRUE(old.ClosedByServer());
        } else {
            EXPECT_EQ(m->type, net::wire::Type::Welcome);
        }
        net::Net(host.device()).StopServer();
    }
}

}  // namespace
}  // namespace qm
