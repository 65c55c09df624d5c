// Private to the quiz layer: a student seat's side of the class game scene. It takes the host's
// remote calls under the quiz controller's identity, as a student's controller does, and keeps
// what a seat shows: the question in this seat's order, the lock, the reveal, the score and the
// results. It has no interface objects.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/records.h"
#include "engine/engine.h"

namespace qm {

class SeatGame : public Component {
    QM_COMPONENT(SeatGame, Component)
  public:
    static void BindMethods(MethodTable& t);

    // What the host sends.
    void Client_Receive_Question(std::string question, std::string answer1, std::string answer2,
                                 std::string answer3, std::string answer4, int32_t time,
                                 int32_t currentAnswers_count);
    void Client_Receive_Counter(int32_t value);
    void Client_Receive_TimeFinished();
    void Receive_Scores(int32_t playerID, int32_t result, std::string word, std::string playerName);
    void Server_Client_Receive_EndQuiz(std::vector<Players_Tabel> pt);
    void RestartNetworkGame();

    // This seat's student answers at a position of this seat's order; false when not open.
    bool Answer(int32_t position);

    struct Turn {
        int32_t number = 0, time = 0;
        std::string question, right;       // the right answer's text
        std::vector<std::string> answers;  // this seat's order
        int32_t rightPosition = 0;
        int32_t left = -1;
        bool locked = false, revealed = false, timedOut = false;
        int32_t chosen = 0, points = 0;
        std::string takenBy;
        int32_t takenAt = 0;
        std::vector<int32_t> answered;  // players whose answer this turn was taken
    };
    const Turn& turn() const { return turn_; }
    int32_t score() const { return score_; }
    bool ended() const { return ended_; }
    const std::vector<Players_Tabel>& results() const { return results_; }
    const std::vector<Question_form>& mine() const { return mine_; }
    // Grows with every change that a seat shows.
    uint64_t version() const { return version_; }
    // Called with the question's number as each one is shown.
    std::function<void(int32_t number)> onQuestionShown;

  protected:
    void Awake() override;

  private:
    void Reveal(int32_t number);
    void Changed() { ++version_; }
    Turn turn_;
    int32_t score_ = 0;
    bool ended_ = false;
    std::vector<Players_Tabel> results_;
    std::vector<Question_form> mine_;
    uint64_t version_ = 0;
};

}  // namespace qm
