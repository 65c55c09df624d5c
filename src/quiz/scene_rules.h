// What differs between a level played alone and a class game. The quiz controller runs the
// steps of a question turn that both share and asks its rules at each point where they part.
// The rules keep no state of their own: everything lives in the controller.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace qm {

class Network_GameManager;

class SceneRules {
  public:
    virtual ~SceneRules() = default;
    // The rest of the game scene's start, after the score is shown.
    virtual void Start(Network_GameManager& gm) const = 0;
    // A drawn question, counted, before this device shows it: the question's texts, its time
    // and its number in the game.
    virtual void ShareQuestion(Network_GameManager& gm, const Args& question) const = 0;
    // A countdown tick with seconds left, and the tick that ran out.
    virtual void CounterTicked(Network_GameManager& gm) const = 0;
    virtual void TimeRanOut(Network_GameManager& gm) const = 0;
    // This device's player chose an answer worth `points`.
    virtual void Answered(Network_GameManager& gm, int32_t points) const = 0;
    // Whether the marked answer shows who chose it.
    virtual bool ShowsSender() const = 0;
    // After a wrong answer or a time-out has cost its points.
    virtual void LostPoints(Network_GameManager& gm) const = 0;
    // On the driving device, once per turn after the reveal: the next question or the end.
    virtual void ScheduleNextStep(Network_GameManager& gm) const = 0;
    // The end of the quiz, when the timed call comes.
    virtual void EndQuiz(Network_GameManager& gm) const = 0;
    // After a restart has cleared this device.
    virtual void Restarted(Network_GameManager& gm) const = 0;
    // Before the main menu is loaded.
    virtual void LeaveGame(Network_GameManager& gm) const = 0;
};

const SceneRules& LevelSceneRules();
const SceneRules& ClassSceneRules();

}  // namespace qm
