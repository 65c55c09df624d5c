// The back key on every screen: whatever window or panel lies on top, one press closes it or
// goes back from it, in both scenes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/quiz_statics.h"
#include "scenes/game.h"
#include "services/languages.h"
#include "support/game_fixture.h"

namespace qm {
namespace {

class BackKey : public ::testing::Test {
  protected:
    void SetUp() override {
        d.settings().SetInt("first_start", 1);
        d.Statics<GameAssets>().dir = QM_SOURCE_DIR "/assets";
        InstallGame(d);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    void Open(const std::string& scene) {
        if (scene == "QuizScene") {
            QuizStatics& q = Quiz(d);
            q.isNetworking = false;
            q.currentLevel = 0;
            q.maxLives = 3;
            q.singlePlayerName = "Sam";
        }
        d.LoadSceneNow(scene);
        d.Run(1);  // past the opening animations and the first question
    }
    GameObject& at(const std::string& path) {
        GameObject* o = d.Find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    // Shows the object and every object above it.
    void Show(const std::string& path) {
        for (GameObject* o = &at(path); o; o = o->parent()) o->SetActive(true);
    }

    std::filesystem::path root = testing::FreshDir("backkey");
    Device d{{.dataDir = (root / "data").string(), .seed = 1, .audio = {}, .platform = {}}};
};

TEST_F(BackKey, ClosesOrGoesBackFromEveryWindowAndPanelOfBothScenes) {
    struct Case {
        const char* scene;
        std::vector<std::string> open;  // shown in this order; the last one is on top
        const char* after;              // shown after the press ("" when the top just closes)
    } cases[] = {
        {"MainMenu", {"Canvas/MessageWindow"}, ""},
        {"MainMenu", {"Canvas/LeaveConfirm"}, ""},
        {"MainMenu", {"Canvas/ConnectingWindow"}, ""},
        {"MainMenu", {"Canvas/WaitWindow"}, ""},
        {"MainMenu", {"Canvas/CreateWindow"}, ""},
        {"MainMenu", {"Canvas/CreateWindow", "Canvas/QuestionsFileWindow"}, ""},
        {"MainMenu", {"Canvas/JoinWindow"}, ""},
        {"MainMenu", {"Canvas/AboutWindow"}, ""},
        {"MainMenu", {"Canvas/HelpWindow"}, ""},
        {"MainMenu", {"Canvas/SettingsWindow"}, ""},
        {"MainMenu", {"Canvas/LevelsWindow"}, ""},
        {"MainMenu", {"Canvas/TeacherWindow"}, ""},
        {"MainMenu", {"Canvas/LanguagePanel"}, ""},
        {"MainMenu", {"Canvas/QuitConfirm"}, ""},
        {"MainMenu", {"Canvas/EditorScreen"}, ""},
        {"MainMenu", {"Canvas/EditorScreen", "Canvas/EditorScreen/QuestionForm"}, ""},
        {"MainMenu", {"Canvas/EditorScreen", "Canvas/EditorScreen/SaveChangesWindow"}, ""},
        {"MainMenu", {"Canvas/EditorScreen", "Canvas/EditorScreen/ConfirmFileWindow"}, ""},
        {"MainMenu", {"Canvas/EditorScreen", "Canvas/EditorScreen/ImportWindow"}, ""},
        {"MainMenu", {"Canvas/ReportsScreen"}, ""},
        {"MainMenu", {"Canvas/ReportsScreen", "Canvas/ReportsScreen/ExportWindow"}, ""},
        {"MainMenu",
         {"Canvas/ReportsScreen", "Canvas/ReportsScreen/Report",
          "Canvas/ReportsScreen/Report/StudentAnswers"},
         ""},
        {"QuizScene", {"Canvas/BackToMainMenuWindow"}, ""},
        {"QuizScene", {"Canvas/PlayersWindow"}, ""},
        {"QuizScene", {"Canvas/QuestionsPanel"}, ""},
        {"QuizScene", {"Canvas/SaveReportWindow"}, ""},
        {"QuizScene", {"Canvas/RestartGameWindow"}, ""},
        // The ends of a game have nothing under them to go back to but the menu's question.
        {"QuizScene", {"Canvas/NextLevelWindow"}, "Canvas/BackToMainMenuWindow"},
        {"QuizScene", {"Canvas/WindowFailed"}, "Canvas/BackToMainMenuWindow"},
        {"QuizScene", {"Canvas/EndQuizWindow"}, "Canvas/BackToMainMenuWindow"},
        {"QuizScene", {"Canvas/LostHostWindow"}, "Canvas/BackToMainMenuWindow"},
    };
    for (const Case& c : cases) {
        const std::string& top = c.open.back();
        SCOPED_TRACE(top);
        Open(c.scene);
        for (const std::string& p : c.open) Show(p);
        d.Frame();
        d.input().Press(Key::Escape);
        d.Run(1);  // past a closing animation
        if (*c.after) {
            EXPECT_TRUE(at(c.after).activeInHierarchy()) << "goes back";
        } else {
            EXPECT_FALSE(at(top).activeInHierarchy()) << "closes";
            for (size_t i = 0; i + 1 < c.open.size(); ++i)
                EXPECT_TRUE(at(c.open[i]).activeInHierarchy()) << c.open[i] << " stays under it";
        }
    }
}

}  // namespace
}  // namespace qm
