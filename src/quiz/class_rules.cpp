// A class game: the host's device drives the game and the students' devices follow its remote
// calls; every answer goes to every device, where it locks the turn and is recorded for its
// player; the host builds the results table at the end.
#include "quiz/game_rules.h"
#include "quiz/quiz_game.h"
#include "quiz/quiz_operations.h"

namespace qm {

class ClassGame : public GameRules {
  public:
    void ShareQuestion(QuizGame& game, const Args& question) const override {
        game.env().Send(quiz_op::Client_Receive_Question, net::Target::Others, question);
    }

    void CounterTicked(QuizGame& game) const override {
        game.env().Send(quiz_op::Client_Receive_Counter, net::Target::Others, {game.counter});
    }

    // A networked time-out changes nobody's score and records nothing.
    bool TimeRanOut(QuizGame& game) const override {
        game.env().Send(quiz_op::Client_Receive_TimeFinished, net::Target::Others, {});
        return true;
    }

    // The lock, the mark and the result step come back from Receive_Scores, which runs here at
    // once as well.
    void Answered(QuizGame& game, int32_t points) const override {
        QuizEnv& env = game.env();
        env.Send(quiz_op::Receive_Scores, net::Target::All,
                 {env.MyId(), points, game.myAnswer, env.MyName()});
    }

    bool ShowsSender() const override { return true; }

    void LostPoints(QuizGame&) const override {}  // lives play no part

    void ScheduleNextStep(QuizGame& game) const override {
        QuizEnv& env = game.env();
        // The game is as long as the bank: a chosen file with fewer questions than are left
        // ends it after its last one.
        if (!env.CanDraw() && game.currentCount < env.MaxQuestions()) {
            env.log().Info("No questions are left to draw; the game ends after question " +
                           std::to_string(game.currentCount));
            env.SetMaxQuestions(game.currentCount);
        }
        if (game.currentCount >= env.MaxQuestions()) {
            // What was asked leaves the working bank: the next game goes on with the rest.
            env.LastQuestionAsked();
            env.Schedule(QuizStep::EndQuiz, SecondsAfterReveal());
        } else {
            env.Schedule(QuizStep::NextQuestion, SecondsAfterReveal());
        }
    }

    void EndQuiz(QuizGame& game) const override {
        QuizEnv& env = game.env();
        game.PlayersTabel = BuildResultsTable(PlayingPlayers(env), env.MaxQuestions());
        env.Send(quiz_op::Server_Client_Receive_EndQuiz, net::Target::All, {game.PlayersTabel});
    }

    void Restarted(QuizGame& game) const override {
        if (game.env().DrivesTheGame()) game.env().Schedule(QuizStep::NextQuestion, 2);
    }

  protected:
    // How long the reveal stays before the next question or the end.
    virtual double SecondsAfterReveal() const { return 2; }
};

// Everyone answers: each student gets its own order of the answers without the right one, the
// host takes one answer from each in time, and the turn ends when all have answered or the time
// runs out; then each device hears its own result.
class EveryoneAnswers final : public ClassGame {
  public:
    void ShareQuestion(QuizGame& game, const Args& question) const override {
        game.ShareOwnOrders(question);
    }

    // The students' countdowns show the end before the reveal.
    bool TimeRanOut(QuizGame& game) const override {
        game.env().Send(quiz_op::Client_Receive_Counter, net::Target::Others, {int32_t{0}});
        game.CloseTurn();
        return false;
    }

    bool ScoresOwnAnswer() const override { return false; }

    void Answered(QuizGame& game, int32_t) const override {
        QuizEnv& env = game.env();
        if (env.Hosts())
            game.OpenAnswerArrived(env.MyId(), game.myAnswerNumber);
        else
            env.SendToPlayer(net::kHostPlayerId, quiz_op::Server_Receive_Answer,
                             {game.myAnswerNumber});
    }

    bool ShowsSender() const override { return false; }

  protected:
    // Long enough for the class to read the chart of its answers on the projector.
    double SecondsAfterReveal() const override { return 5; }
};

const GameRules& EveryoneAnswersRules() {
    static const EveryoneAnswers rules;
    return rules;
}

const GameRules& ClassGameRules() {
    static const ClassGame rules;
    return rules;
}

}  // namespace qm
