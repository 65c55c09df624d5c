// Private to the quiz layer: a student seat's side of the class game scene. It takes the host's
// remote calls under the quiz controller's identity and hands them to the game's model, which
// it gives what a device would (its clock, its network, the lobby's players); what a seat shows
// it reads from the model. It has no interface objects.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/records.h"
#include "engine/engine.h"
#include "quiz/quiz_game.h"

namespace qm {

class SeatGame : public Component, public QuizEnv, public QuizView {
    QM_COMPONENT(SeatGame, Component)
  public:
    static void BindMethods(MethodTable& t);
    SeatGame();

    // What the host sends.
    void Client_Receive_Question(std::string question, std::string answer1, std::string answer2,
                                 std::string answer3, std::string answer4, int32_t time,
                                 int32_t currentAnswers_count);
    void Client_Receive_Counter(int32_t value);
    void Client_Receive_TimeFinished();
    void Receive_Scores(int32_t playerID, int32_t result, std::string word, std::string playerName);
    void Server_Client_Receive_EndQuiz(std::vector<Players_Tabel> pt);
    void Client_Receive_OpenQuestion(std::string question, std::string answer1, std::string answer2,
                                     std::string answer3, std::string answer4, int32_t time,
                                     int32_t number);
    void Client_Receive_AnswerCount(int32_t answered, int32_t of);
    void Client_Receive_Reveal(int32_t right, int32_t points);
    void RestartNetworkGame();

    // This seat's student answers at a position of this seat's order; false when not open.
    bool Answer(int32_t position);

    const QuizGame& game() const { return game_; }
    // Seconds left on the host's countdown as last heard; -1 untimed or not yet known.
    int32_t left() const { return left_; }
    int32_t time() const { return time_; }
    // Grows with every change that a seat shows.
    uint64_t version() const { return version_; }
    // Called with the question's number as each one is shown.
    std::function<void(int32_t number)> onQuestionShown;

    // --- QuizEnv
    void Schedule(QuizStep step, double seconds) override;
    void Cancel(QuizStep step) override;
    int32_t RandomRange(int32_t min, int32_t max) override;
    void Send(const char* op, net::Target target, Args args) override;
    void SendToPlayer(int32_t playerId, const char* op, Args args) override;
    std::vector<Player_data>& Players() override;
    int32_t MyId() const override;
    std::string MyName() const override;
    std::string PlayerName(int32_t id) override;
    bool DrivesTheGame() const override { return false; }  // a seat never hosts
    bool Hosts() const override { return false; }
    Log& log() override;
    int32_t MaxQuestions() const override;
    void SetMaxQuestions(int32_t count) override;

    // --- QuizView: every change counts
    void QuestionShown(int32_t time) override;
    void CounterShown(int32_t seconds) override;
    void Locked() override;
    void AnswerMarked(const std::string&, const std::string&) override { Changed(); }
    void Revealed() override { Changed(); }
    void ScoreShown(int32_t) override { Changed(); }
    void Ended(const std::vector<Players_Tabel>&) override { Changed(); }
    void AnswersCounted(int32_t, int32_t) override { Changed(); }
    void Restarted() override;

  protected:
    void Awake() override;

  private:
    void Changed() { ++version_; }
    QuizGame game_;
    std::vector<Player_data> noRecords_;
    int32_t left_ = -1, time_ = 0;
    // Steps scheduled and not yet run or cancelled, each with the number its timed call checks.
    std::vector<std::pair<QuizStep, uint64_t>> steps_;
    uint64_t nextStep_ = 0;
    uint64_t version_ = 0;
};

}  // namespace qm
