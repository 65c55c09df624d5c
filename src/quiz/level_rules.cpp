// A level played alone: the device drives its own game from the level's list, every wrong
// answer and time-out costs a life, and the level ends passed or failed.
#include <algorithm>

#include "quiz/game_rules.h"
#include "quiz/quiz_game.h"

namespace qm {

class LevelGame final : public GameRules {
  public:
    void ShareQuestion(QuizGame&, const Args&) const override {}

    void CounterTicked(QuizGame&) const override {}

    bool TimeRanOut(QuizGame& game) const override {
        game.ScoreDown();
        return true;
    }

    // Nobody else is told: the answer locks and is marked here at once.
    void Answered(QuizGame& game, int32_t) const override { game.TakeOwnAnswer(); }

    bool ShowsSender() const override { return false; }

    void LostPoints(QuizGame& game) const override {
        const int32_t lives = game.env().MaxLives();
        game.currentLoseTimes += 1;
        if (game.currentLoseTimes > lives) {
            game.StopCountdown();
            game.env().Schedule(QuizStep::LevelFailed, 4);
        }
        game.view().LivesShown(std::max(0, lives - game.currentLoseTimes));
    }

    void ScheduleNextStep(QuizGame& game) const override {
        QuizEnv& env = game.env();
        // The level's bank is the level's list, emptied by its draws: it is not saved here,
        // since saving it would wipe the working bank.
        if (game.currentCount >= env.MaxQuestions())
            env.Schedule(QuizStep::EndQuiz, 2);
        else if (env.MaxLives() >= game.currentLoseTimes)
            env.Schedule(QuizStep::NextQuestion, 2);
    }

    void EndQuiz(QuizGame& game) const override { game.view().LevelEnded(); }

    void Restarted(QuizGame&) const override {}
};

const GameRules& LevelRules() {
    static const LevelGame rules;
    return rules;
}

}  // namespace qm
