// A level played alone: the device drives its own game from the level's list, every wrong
// answer and time-out costs a life, and the level ends passed or failed.
#include <algorithm>

#include "common/lan_statics.h"
#include "common/menu_statics.h"
#include "questions/questions_list.h"
#include "quiz/network_game_manager.h"
#include "quiz/quiz_operations.h"
#include "services/admob.h"
#include "services/languages.h"

namespace qm {

class LevelScene final : public SceneRules {
  public:
    void Start(Network_GameManager& gm) const override {
        Device& d = gm.device();
        // A connection manager that survived from the menu has no part in a game alone.
        if (Component* manager = Lan(d).manager.get()) manager->gameObject().Destroy();
        if (gm.PlayerNameUI) gm.PlayerNameUI->text = Quiz(d).singlePlayerName;
        if (auto* bank = QuestionsList::instance(d)) bank->LoadQuestionNow();
    }

    void ShareQuestion(Network_GameManager& gm, const Args&) const override {
        gm.ChangeButtonsColor(true);
        if (gm.SubmitAnswer) gm.SubmitAnswer->SetActive(false);
    }

    void CounterTicked(Network_GameManager&) const override {}

    void TimeRanOut(Network_GameManager& gm) const override { gm.DecreaseOneToScore(); }

    void Answered(Network_GameManager& gm, int32_t) const override {
        gm.Active_timer = false;
        if (gm.SubmitAnswer) gm.SubmitAnswer->SetActive(true);
        gm.ChangeColorOfSelectedAnswer(gm.myAnswer, Quiz(gm.device()).singlePlayerName);
        gm.ScheduleResult();
    }

    bool ShowsSender() const override { return false; }

    void LostPoints(Network_GameManager& gm) const override {
        const QuizStatics& quiz = Quiz(gm.device());
        gm.currentLoseTimes += 1;
        if (gm.currentLoseTimes > quiz.maxLives) {
            gm.Active_timer = false;
            gm.Invoke(quiz_op::ShowWindowFailed, 4);
        }
        if (gm.LivesUI) {
            gm.LivesUI->text = std::to_string(std::max(0, quiz.maxLives - gm.currentLoseTimes));
            Network_GameManager::PlayAnimationOf(gm.LivesUI.get());
        }
    }

    void ScheduleNextStep(Network_GameManager& gm) const override {
        const QuizStatics& quiz = Quiz(gm.device());
        // The level's bank is the level's list, emptied by its draws: it is not saved here,
        // since saving it would wipe the working bank.
        if (gm.currentCount >= quiz.MaxQuestionsCount)
            gm.Invoke(quiz_op::SendEndQuiz, 2);
        else if (quiz.maxLives >= gm.currentLoseTimes)
            gm.Invoke(quiz_op::GoToNextQuestion, 2);
    }

    void EndQuiz(Network_GameManager& gm) const override { gm.Finish_single_game_level(); }

    void Restarted(Network_GameManager&) const override {}

    void LeaveGame(Network_GameManager&) const override {}
};

const SceneRules& LevelSceneRules() {
    static const LevelScene rules;
    return rules;
}

void Network_GameManager::ShowWindowFailed() {
    if (SubmitAnswer) SubmitAnswer->SetActive(false);
    if (Window_Failed) Window_Failed->SetActive(true);
    ChangeButtonsColor(true);
}

void Network_GameManager::Finish_single_game_level() {
    if (Quiz(device()).maxLives < currentLoseTimes) return;  // the failed window follows
    ChangeButtonsColor(true);
    if (SubmitAnswer) SubmitAnswer->SetActive(false);
    // After the last level there is no next one to offer.
    const QuizStatics& quiz = Quiz(device());
    const GameObject* levels = device().Find("Levels");  // one child per level of the content
    const size_t count = levels ? levels->ChildCount() : static_cast<size_t>(quiz.MaxLevels);
    const bool last = static_cast<size_t>(quiz.currentLevel) + 1 >= count;
    if (btn_nextLevel) btn_nextLevel->SetActive(!last);
    GameObject* body = NextLevel_Window ? NextLevel_Window->Find("Card/Body") : nullptr;
    if (auto* change = body && last ? body->GetComponent<ChangeLanguage>() : nullptr) {
        change->Languages = {"You have done every level. Well done!", "أنهيت كل المراحل. أحسنت!"};
        change->ChangeTheLanguage();
    }
    if (NextLevel_Window) NextLevel_Window->SetActive(true);
    if (Admob* ads = Admob::instance(device())) ads->ShowInterstitial();
}

void Network_GameManager::btn_NextLevel() {
    QuizStatics& quiz = Quiz(device());
    if (quiz.currentLevel < quiz.MaxLevels) quiz.currentLevel += 1;
    Settings& s = device().settings();
    if (s.GetInt("last_level") < quiz.currentLevel) {
        s.SetInt("current_level", quiz.currentLevel);
        s.SetInt("last_level", quiz.currentLevel);
    }
    Menu(device()).openLevelsWindow = true;
    device().LoadScene("MainMenu");
}

}  // namespace qm
