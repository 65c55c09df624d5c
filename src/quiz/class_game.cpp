// A class game: the host's device drives the game and the students' devices follow its remote
// calls; every answer goes to every device, where it locks the turn and is recorded for its
// player; the host builds the results table at the end.
#include <algorithm>
#include <limits>

#include "common/lan_statics.h"
#include "lan/network_manager.h"
#include "net/network.h"
#include "questions/questions_list.h"
#include "quiz/class_players.h"
#include "quiz/network_game_manager.h"
#include "quiz/quiz_operations.h"
#include "services/languages.h"

namespace qm {

namespace {
constexpr const char* kServerObject = "_Server";
}  // namespace

class ClassScene final : public SceneRules {
  public:
    void Start(Network_GameManager& gm) const override {
        Device& d = gm.device();
        // The host's first question may have come while this scene loaded: the layer held it,
        // and it runs now.
        net::Net(d).Register(Network_GameManager::kIdentity, gm);

        NetworkManager* manager = NetworkManager::instance(d);
        if (gm.PlayerNameUI) gm.PlayerNameUI->text = manager ? manager->PlayerName : "";
        if (gm.LivesUI) gm.LivesUI->gameObject().SetActive(false);
        const bool host = gm.DrivesTheGame();
        if (gm.networkBtnRestartGame) gm.networkBtnRestartGame->SetActive(host);
        if (gm.btn_Players) gm.btn_Players->SetActive(host);
        if (manager) {
            // Only a student has a host to lose; only the host takes players back.
            Ref<Network_GameManager> self = &gm;
            if (host) {
                manager->onPlayerRejoined = [self](int32_t id) {
                    if (self) self->SendTurnTo(id);
                };
                Ref<ClassPlayersTable> table = gm.ClassPlayers;
                manager->onGamePlayerEvent = [table](const NetworkManager::LobbyEvent& e) {
                    using Kind = NetworkManager::LobbyEvent::Kind;
                    if (!table) return;
                    if (e.kind == Kind::Left) table->SetAway(e.player.id, true);
                    if (e.kind == Kind::Rejoined) table->SetAway(e.player.id, false);
                    if (e.kind == Kind::Removed) table->Removed(e.player.id);
                };
            } else
                manager->onConnectionLost = [self](bool removed) {
                    if (self) self->ConnectionLost(removed);
                };
        }
        if (!host) return;  // students wait for the host's questions
        if (auto* bank = QuestionsList::instance(d)) {
            bank->CheckIfQuestionsEndReloadThemAgain();
            // Every screen shows "Get ready" for a moment first, as after a restart, so that the
            // class looks up before the first countdown runs.
            gm.Invoke(quiz_op::DrawFirstQuestion, 2);
        }
    }

    void ShareQuestion(Network_GameManager& gm, const Args& question) const override {
        Send(gm, quiz_op::Client_Receive_Question, net::Target::Others, question);
    }

    void CounterTicked(Network_GameManager& gm) const override {
        Send(gm, quiz_op::Client_Receive_Counter, net::Target::Others, {gm.counter});
    }

    // A networked time-out changes nobody's score and records nothing.
    void TimeRanOut(Network_GameManager& gm) const override {
        Send(gm, quiz_op::Client_Receive_TimeFinished, net::Target::Others, {});
    }

    // The lock, the mark and the result step come back from Receive_Scores, which runs here at
    // once as well.
    void Answered(Network_GameManager& gm, int32_t points) const override {
        net::Network& n = net::Net(gm.device());
        NetworkManager* manager = NetworkManager::instance(gm.device());
        n.Send(Network_GameManager::kIdentity, quiz_op::Receive_Scores, net::Target::All,
               {n.me().id, points, gm.myAnswer, manager ? manager->PlayerName : std::string()});
    }

    bool ShowsSender() const override { return true; }

    void LostPoints(Network_GameManager&) const override {}  // lives play no part

    void ScheduleNextStep(Network_GameManager& gm) const override {
        Device& d = gm.device();
        QuizStatics& quiz = Quiz(d);
        auto* bank = QuestionsList::instance(d);
        // The game is as long as the bank: a chosen file with fewer questions than are left
        // ends it after its last one.
        if (bank && !bank->CanDraw() && gm.currentCount < quiz.MaxQuestionsCount) {
            d.log().Info("No questions are left to draw; the game ends after question " +
                         std::to_string(gm.currentCount));
            quiz.MaxQuestionsCount = gm.currentCount;
        }
        if (gm.currentCount >= quiz.MaxQuestionsCount) {
            // What was asked leaves the working bank: the next game goes on with the rest.
            if (bank) bank->SaveFile("file.db");
            gm.Invoke(quiz_op::SendEndQuiz, 2);
        } else {
            gm.Invoke(quiz_op::GoToNextQuestion, 2);
        }
    }

    void EndQuiz(Network_GameManager& gm) const override {
        Device& d = gm.device();
        if (gm.PlayersScoresList) {
            gm.PlayersScoresList->ClearButtons();
            gm.PlayersScoresList->Data.clear();
        }
        gm.PlayersTabel.clear();
        const int32_t questions = Quiz(d).MaxQuestionsCount;
        for (const Player_data& p : Lan(d).PlayersData) {
            // Summed in 64 bits: scores from a report or a peer may be anything an int32 holds.
            int32_t right = 0, count = 0;
            int64_t sum = 0;
            if (p.Questions)
                for (const Question_form& q : *p.Questions) {
                    right += IsRightAnswer(q.score);
                    sum += q.score;
                    count += 1;
                }
            const auto final = static_cast<int32_t>(
                std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max()));
            gm.PlayersTabel.push_back(
                {TextOrEmpty(p.name), questions, count, right, count - right, final});
        }
        // Ascending and stable, then reversed: among equal scores the later player comes first.
        std::vector<Players_Tabel> sorted = gm.PlayersTabel;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Players_Tabel& a, const Players_Tabel& b) {
                             return a.FinalScore < b.FinalScore;
                         });
        std::reverse(sorted.begin(), sorted.end());
        gm.PlayersTabel = std::move(sorted);
        Send(gm, quiz_op::Server_Client_Receive_EndQuiz, net::Target::All, {gm.PlayersTabel});
    }

    void Restarted(Network_GameManager& gm) const override {
        if (gm.DrivesTheGame()) gm.Invoke(quiz_op::GoToNextQuestion, 2);
    }

    void LeaveGame(Network_GameManager& gm) const override {
        Device& d = gm.device();
        if (NetworkManager* manager = NetworkManager::instance(d)) manager->Client_Disconnect();
        // Destroying the game server's object stops it, which ends the students' connections.
        if (GameObject* server = d.Find(kServerObject)) server->Destroy();
        // The main menu brings a new connection manager.
        if (NetworkManager* manager = NetworkManager::instance(d)) manager->gameObject().Destroy();
    }

  private:
    static void Send(Network_GameManager& gm, const char* op, net::Target target, Args args) {
        net::Net(gm.device()).Send(Network_GameManager::kIdentity, op, target, std::move(args));
    }
};

const SceneRules& ClassSceneRules() {
    static const ClassScene rules;
    return rules;
}

bool Network_GameManager::AnswerIsFromItsPlayer(Device& d, int32_t playerID) {
    // 0: not a received call. A local run of the device's own answer carries its own id.
    const int32_t sender = net::Net(d).sender();
    if (sender == 0 || sender == playerID) return true;
    d.log().Warning("Receive_Scores: player " + std::to_string(sender) +
                    " may not answer for player " + std::to_string(playerID));
    return false;
}

// ---- what a student receives from the host

void Network_GameManager::Client_Receive_Question(std::string question, std::string answer1,
                                                  std::string answer2, std::string answer3,
                                                  std::string answer4, int32_t time,
                                                  int32_t currentAnswers_count) {
    if (QuestionsAnswersCount_UI)
        QuestionsAnswersCount_UI->text = std::to_string(Quiz(device()).MaxQuestionsCount) + "/" +
                                         std::to_string(currentAnswers_count);
    ChangeButtonsColor(true);
    if (SubmitAnswer) SubmitAnswer->SetActive(false);
    turn_ = QuestionTurn{.serial = turn_.serial + 1, .number = currentAnswers_count};
    // No countdown runs here: the counter follows the host's ticks.
    ShowQuestionAnd4Answers(question, answer1, answer2, answer3, answer4, time);
}

void Network_GameManager::Client_Receive_Counter(int32_t value) {
    ShowCounter(value);
    if (AnswerCounter_slider) AnswerCounter_slider->SetValue(static_cast<float>(value));
    PlaySound(sound_tick);
}

// ---- an answer, on every device

void Network_GameManager::Receive_Scores(int32_t playerID, int32_t result, std::string word,
                                         std::string playerName) {
    Device& d = device();
    if (!AnswerIsFromItsPlayer(d, playerID)) return;
    // An answer to an earlier question held up on a slow link takes no place in this turn.
    if (std::find(words.begin(), words.end(), word) == words.end()) {
        const std::string line = "Receive_Scores: player " + std::to_string(playerID) +
                                 " answered another question; ignored";
        // On the host it is a late answer; on a student it is another player's answer that
        // came after the next question, as happens in every big class: one line a turn.
        if (net::Net(d).serverRunning())
            d.log().Warning(line);
        else if (!turn_.lateAnswerLogged)
            d.log().Info(line);
        turn_.lateAnswerLogged = true;
        return;
    }
    // One answer per player and question turn: a repeated call earns nothing and marks nothing.
    if (std::find(turn_.answered.begin(), turn_.answered.end(), playerID) != turn_.answered.end()) {
        d.log().Warning("Receive_Scores: player " + std::to_string(playerID) +
                        " answered this question already; ignored");
        return;
    }
    turn_.answered.push_back(playerID);
    turn_.locked = true;
    // A player cannot award itself points: a claimed right answer must be this question's.
    if (result != RightAnswerScore || word != correctAnswer) {
        if (result == RightAnswerScore || result != WrongAnswerScore)
            d.log().Warning("Receive_Scores: player " + std::to_string(playerID) + " claimed " +
                            std::to_string(result) + " points; recorded as wrong");
        result = WrongAnswerScore;
    }
    if (SubmitAnswer) SubmitAnswer->SetActive(true);
    PlaySound(sound_btn_selected);
    auto& players = Lan(d).PlayersData;
    auto it = std::find_if(players.begin(), players.end(),
                           [&](const Player_data& p) { return p.id == playerID; });
    if (it != players.end()) {
        if (!it->Questions) it->Questions = std::make_shared<std::vector<Question_form>>();
        it->Questions->push_back({ServerSentQuestion, correctAnswer, word, result});
    }
    Active_timer = false;
    ChangeColorOfSelectedAnswer(word, playerName);
    ScheduleResult();
}

// ---- the end and the restart

void Network_GameManager::Server_Client_Receive_EndQuiz(std::vector<Players_Tabel> pt) {
    ChangeButtonsColor(true);
    if (SubmitAnswer) SubmitAnswer->SetActive(false);
    if (EndQuizWindow) EndQuizWindow->SetActive(true);
    if (btn_backToScores) btn_backToScores->SetActive(true);
    if (btn_nextLevel) btn_nextLevel->SetActive(false);
    if (MyAnswersList) {
        MyAnswersList->StudentData = ClientQuestionsSaved;
        MyAnswersList->Prepare();
        MyAnswersList->Add_Buttons();
    }
    if (PlayersScoresList) {
        PlayersScoresList->Data = std::move(pt);
        PlayersScoresList->Prepare();
        PlayersScoresList->Add_Buttons();
    }
}

void Network_GameManager::Send_Networking_RestartGame() {
    Device& d = device();
    if (!DrivesTheGame()) return;  // the host's button only
    if (auto* bank = QuestionsList::instance(d)) bank->CheckIfQuestionsEndReloadThemAgain();
    net::Net(d).Send(kIdentity, quiz_op::RestartNetworkGame, net::Target::All, {});
}

void Network_GameManager::ClearServerQeustionsList() {
    if (NetworkManager* manager = NetworkManager::instance(device()))
        manager->ClearAllPreviousPlayersData();
}

void Network_GameManager::ClearClientQeustionsList() {
    if (ClientQuestionsSaved.Questions) ClientQuestionsSaved.Questions->clear();
}

}  // namespace qm

namespace qm {

// ---- a student without its host, and a player who comes back

void Network_GameManager::ConnectionLost(bool removed) {
    Active_timer = false;
    if (!LostHostWindow) return;
    LostHostWindow->SetActive(true);
    if (GameObject* title = LostHostWindow->Find("Card/Title")) {
        const std::string text = removed ? std::string(net::kRemovedByHostReason) : msg_lostHost;
        if (auto* lang = title->GetComponent<ChangeLanguage>()) {
            lang->Languages = {text, removed ? "أزالك المضيف من اللعبة" : "انقطع الاتصال بالمضيف"};
            lang->ChangeTheLanguage();
        } else if (Text* t = title->GetComponent<Text>()) {
            t->text = text;
        }
    }
    if (GameObject* rejoin = LostHostWindow->Find("Card/Rejoin")) rejoin->SetActive(!removed);
    rejoinTries_ = 0;
    nextRejoinAt_ = device().Time() + 2;
}

void Network_GameManager::btn_Rejoin() {
    net::Network& n = net::Net(device());
    if (n.connected() || !n.CanRejoin()) return;
    rejoinTries_ += 1;
    nextRejoinAt_ = device().Time() + 2;
    if (NetworkManager* manager = NetworkManager::instance(device())) manager->Rejoin();
}

bool Network_GameManager::TriesToRejoin() const {
    if (!LostHostWindow || !LostHostWindow->activeSelf()) return false;
    const net::Network& n = net::Net(device());
    return n.CanRejoin() && (rejoinTries_ < kRejoinTries || n.connecting());
}

void Network_GameManager::Rejoined() {
    if (LostHostWindow) LostHostWindow->SetActive(false);
    rejoinTries_ = 0;
}

void Network_GameManager::SendTurnTo(int32_t playerId) {
    net::Network& n = net::Net(device());
    if (EndQuizWindow && EndQuizWindow->activeSelf()) {
        n.SendToPlayer(playerId, kIdentity, quiz_op::Server_Client_Receive_EndQuiz, {PlayersTabel});
        return;
    }
    if (turn_.number == 0 || words.empty()) return;  // no question yet: it comes with the next
    // The answers in any order: every device shuffles them itself. The right one goes first.
    std::vector<std::string> answers{correctAnswer};
    for (const std::string& w : words)
        if (w != correctAnswer && answers.size() < 4) answers.push_back(w);
    answers.resize(4);
    const int32_t left = Active_timer ? counter : 0;
    n.SendToPlayer(
        playerId, kIdentity, quiz_op::Client_Receive_Question,
        {ServerSentQuestion, answers[0], answers[1], answers[2], answers[3], left, turn_.number});
    if (turn_.locked) n.SendToPlayer(playerId, kIdentity, quiz_op::Client_Receive_TimeFinished, {});
}

}  // namespace qm

namespace qm {

void Network_GameManager::btn_BackToScores() {
    for (GameObject* cover : {backToMainMenuWindow.get(), RestartGameWindow.get()})
        if (cover) cover->SetActive(false);
    if (EndQuizWindow) EndQuizWindow->SetActive(true);
    if (!EndQuizWindow) return;
    if (GameObject* table = EndQuizWindow->Find("Card/PlayersScores")) table->SetActive(true);
    if (auto* scroll = PlayersScoresList ? PlayersScoresList->ScrollBarData.get() : nullptr)
        scroll->SetValue(1);  // its top rows: the leaders
}

}  // namespace qm
