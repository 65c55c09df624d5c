// What differs between the games played on the quiz model (quiz_game.h): a level played alone
// and a class game. The model runs the steps of a question turn that every game shares and asks
// its rules at each point where they part. The rules keep no state of their own: everything
// lives in the model, and they reach the device only through the model's QuizEnv.
#pragma once

#include <cstdint>

#include "engine/object.h"

namespace qm {

class QuizGame;

class GameRules {
  public:
    virtual ~GameRules() = default;
    // A drawn question, counted, before the driver shows it: the question's texts, its time and
    // its number in the game.
    virtual void ShareQuestion(QuizGame& game, const Args& question) const = 0;
    // A countdown tick with seconds left, and the tick that ran out; true when the time-out
    // locks the turn and reveals it 2 s later.
    virtual void CounterTicked(QuizGame& game) const = 0;
    virtual bool TimeRanOut(QuizGame& game) const = 0;
    // Whether this device scores its own answer when it gives it (it knows the right one), or
    // only when the host reveals the turn.
    virtual bool ScoresOwnAnswer() const { return true; }
    // This device's player chose an answer worth `points`.
    virtual void Answered(QuizGame& game, int32_t points) const = 0;
    // Whether the marked answer shows who chose it.
    virtual bool ShowsSender() const = 0;
    // After a wrong answer or a time-out has cost its points.
    virtual void LostPoints(QuizGame& game) const = 0;
    // On the driving device, once per turn after the reveal: the next question or the end.
    virtual void ScheduleNextStep(QuizGame& game) const = 0;
    // The end of the quiz, when the timed call comes.
    virtual void EndQuiz(QuizGame& game) const = 0;
    // After a restart has cleared the game.
    virtual void Restarted(QuizGame& game) const = 0;
};

const GameRules& LevelRules();
const GameRules& ClassGameRules();
// The class game where every student answers each question once (everyone_rules.cpp).
const GameRules& EveryoneAnswersRules();

}  // namespace qm
