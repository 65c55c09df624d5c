#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "common/quiz_statics.h"
#include "menu/ui_network_manager.h"
#include "services/languages.h"
#include "support/game_fixture.h"

namespace qm {
namespace {

using testing::Content;
using testing::GameDevice;

class MainMenu : public ::testing::Test {
  protected:
    void Open() {
        g.device().LoadSceneNow("MainMenu");
        g.device().Frame();
        ui = UI_NetworkManager::instance(g.device());
    }
    void Press(const std::string& path) {
        ASSERT_TRUE(g.at(path).GetComponent<Button>()->Click()) << path;
        g.device().Frame();
    }
    void Back() {
        g.device().input().Press(Key::Escape);
        g.device().Frame();
    }
    bool shown(const std::string& path) { return g.at(path).activeSelf(); }
    std::string field(const std::string& path) {
        return g.at(path).GetComponent<InputField>()->text();
    }

    GameDevice g{Content{{"A?|a|b|||10\n", "B?|a|b|||10\n"}}};
    UI_NetworkManager* ui = nullptr;
};

TEST_F(MainMenu, TheNamesComeFromTheStoredNameOrARandomOne) {
    g.device().settings().SetInt("first_start", 1);
    g.device().settings().SetInt("language", kArabic);
    Open();
    std::string name = field("Canvas/PlayerName");
    EXPECT_TRUE(std::regex_match(name, std::regex("Player_[1-9][0-9][0-9]"))) << name;
    EXPECT_EQ(field("Canvas/CreateWindow/Card/GameName"), "تحدي " + name);

    g.device().settings().SetString("player_name", "Lina");
    Open();
    EXPECT_EQ(field("Canvas/PlayerName"), "Lina");
    EXPECT_EQ(field("Canvas/CreateWindow/Card/GameName"), "تحدي Lina");
    ui->RandomPlayerName();
    EXPECT_EQ(field("Canvas/PlayerName"), "Lina");
    ui->PlayerName_input->SetText("");
    ui->RandomPlayerName();
    EXPECT_TRUE(std::regex_match(field("Canvas/PlayerName"), std::regex("Player_[0-9]{3}")));
    ui->PlayerName_input->SetText("Omar");
    ui->PlayerName_input->EndEdit();
    EXPECT_EQ(g.device().settings().GetString("player_name"), "Omar");
}

// The offered game name is in the interface's language and follows a switch until the player
// types one of their own.
TEST_F(MainMenu, TheDefaultGameNameIsInTheInterfacesLanguage) {
    struct Case {
        int32_t first, then;
        bool typed;  // the player typed a game name before the switch
        const char* before;
        const char* after;
    } cases[] = {
        {kEnglish, kEnglish, false, "Challenge Lina", "Challenge Lina"},
        {kEnglish, kArabic, false, "Challenge Lina", "تحدي Lina"},
        {kArabic, kEnglish, false, "تحدي Lina", "Challenge Lina"},
        {kEnglish, kArabic, true, "Challenge Lina", "Room 4"},
    };
    for (const Case& c : cases) {
        g.device().settings().SetString("player_name", "Lina");
        g.device().settings().SetInt("first_start", 1);
        g.device().settings().SetInt("language", c.first);
        Open();
        EXPECT_EQ(field("Canvas/CreateWindow/Card/GameName"), c.before) << c.first;
        if (c.typed)
            g.at("Canvas/CreateWindow/Card/GameName").GetComponent<InputField>()->SetText("Room 4");
        ASSERT_TRUE(g.device().Find("LanguagesManager"));
        g.device()
            .Find("LanguagesManager")
            ->GetComponent<LanguagesManager>()
            ->ChangeAppLanguage(c.then);
        g.device().Frame();
        EXPECT_EQ(field("Canvas/CreateWindow/Card/GameName"), c.after)
            << c.first << " -> " << c.then;
        // The player name typed later leaves the game name as it was.
        ui->PlayerName_input->SetText("Omar");
        g.device().Frame();
        EXPECT_EQ(field("Canvas/CreateWindow/Card/GameName"), c.after);
    }
}

TEST_F(MainMenu, TheBackKeyClosesOneWindowAtATimeInItsOrderThenTogglesTheQuitConfirmation) {
    Open();
    ui->ShowMessage("Sorry");
    ui->Public_Server_WaitToStart->SetActive(true);
    EXPECT_EQ(g.text("Canvas/MessageWindow/Message"), "Sorry");
    Back();
    EXPECT_FALSE(shown("Canvas/MessageWindow"));
    EXPECT_TRUE(shown("Canvas/WaitWindow"));
    Back();
    EXPECT_FALSE(shown("Canvas/WaitWindow"));
    Back();
    EXPECT_TRUE(shown("Canvas/QuitConfirm"));
    Back();
    EXPECT_FALSE(shown("Canvas/QuitConfirm"));

    Press("Canvas/PlayButton");
    Press("Canvas/Bottom/AboutButton");
    Back();
    EXPECT_FALSE(shown("Canvas/AboutWindow")) << "the about window goes before the levels";
    EXPECT_TRUE(shown("Canvas/LevelsWindow"));
}

TEST_F(MainMenu, TheAboutWindowOpensAndClosesWithItsClipAndRemembersItsDirection) {
    Open();
    Press("Canvas/Bottom/AboutButton");
    g.device().Run(0.5);
    EXPECT_TRUE(shown("Canvas/AboutWindow"));
    Press("Canvas/AboutWindow/Card/Close");
    EXPECT_TRUE(shown("Canvas/AboutWindow")) << "closing plays first";
    g.device().Run(0.5);
    EXPECT_FALSE(shown("Canvas/AboutWindow"));

    Press("Canvas/Bottom/AboutButton");
    g.device().Run(0.5);
    Back();  // closed without its clip: the next press plays the closing clip
    Press("Canvas/Bottom/AboutButton");
    EXPECT_TRUE(shown("Canvas/AboutWindow"));
    g.device().Run(0.5);
    EXPECT_FALSE(shown("Canvas/AboutWindow"));
}

TEST_F(MainMenu, SliderLinksAndQuit) {
    Open();
    auto* slider = g.at("Canvas/CreateWindow/Card/PlayersSlider").GetComponent<Slider>();
    EXPECT_EQ(slider->value(), 30);
    EXPECT_EQ(g.text("Canvas/CreateWindow/Card/PlayersCount"), "30");
    slider->SetValue(4);
    EXPECT_EQ(g.text("Canvas/CreateWindow/Card/PlayersCount"), "4");
    slider->SetValue(1);
    EXPECT_EQ(g.text("Canvas/CreateWindow/Card/PlayersCount"), "2");

    Press("Canvas/Bottom/AboutButton");
    Press("Canvas/AboutWindow/Card/Website");
    Press("Canvas/AboutWindow/Card/Email");
    g.device().settings().SetString(kSupportEmailKey, "teacher@school.test");
    ui->SendEmail();
    EXPECT_EQ(
        g.device().platform().openedUrls,
        (std::vector<std::string>{kDefaultWebUrl, "mailto:support@quillmark.example?subject=&body=",
                                  "mailto:teacher@school.test?subject=&body="}));

    Press("Canvas/Bottom/QuitButton");
    EXPECT_FALSE(g.device().platform().quitRequested);
    Press("Canvas/QuitConfirm/Card/Yes");
    EXPECT_TRUE(g.device().platform().quitRequested);
}

// The volume slider may run 0..1 or 0..100: what is stored and heard is its share of the range.
TEST_F(MainMenu, TheVolumeSliderStoresAndAppliesItsShareAndTheMenuRestoresIt) {
    struct Case {
        float max, value, stored;
    };
    const Case cases[] = {{1, 0.3f, 0.3f}, {100, 40, 0.4f}, {100, 0, 0}, {1, 1, 1}};
    for (const auto& c : cases) {
        Open();
        auto& slider = g.device().CreateObject("VolumeProbe").AddComponent<Slider>();
        slider.SetMaxValue(c.max);
        slider.SetValue(c.value);
        ui->Slider_SoundVolume(&slider);
        EXPECT_FLOAT_EQ(g.device().settings().GetFloat(kSoundVolumeSetting), c.stored) << c.value;
        g.device().audio().SetMasterVolume(1);
        Open();
        EXPECT_FLOAT_EQ(g.device().audio().masterVolume(), c.stored) << "reopened, " << c.value;
    }
}

// The request follows what the window is, not the last request: F11 may have changed it since.
TEST_F(MainMenu, TheFullScreenButtonAsksForTheOppositeOfWhatTheWindowIs) {
    Open();
    for (bool now : {false, true, false}) {
        g.device().platform().fullScreen = now;
        ui->btn_FullScreen();
        EXPECT_EQ(g.device().platform().fullScreenRequest, std::optional<bool>(!now)) << now;
    }
}

TEST_F(MainMenu, SwitchingToArabicChangesEveryVisibleTextAndIsRemembered) {
    Open();
    EXPECT_EQ(g.text("Canvas/PlayButton/Text"), "Play levels");
    Press("Canvas/Bottom/LanguageButton");
    g.device().Run(0.4);
    Press("Canvas/LanguagePanel/Card/Arabic");
    EXPECT_EQ(g.text("Canvas/PlayButton/Text"), "العب المراحل");
    EXPECT_EQ(g.text("Canvas/Subtitle"), "مسابقة الصف");
    EXPECT_EQ(g.device().settings().GetInt("language"), kArabic);
    g.device().Run(0.4);
    EXPECT_FALSE(shown("Canvas/LanguagePanel")) << "choosing closes the panel";
    EXPECT_EQ(g.at("Canvas/Bottom/LanguageButton/Icon").GetComponent<RawImage>()->texture->name,
              "IconLanguageAr");

    Open();
    EXPECT_EQ(g.text("Canvas/HostButton/Text"), "استضف لعبة للصف");
    g.StartLevel(1, 3);
    EXPECT_EQ(g.text("Canvas/TopBar/ScoreBox/Caption"), "النقاط");
}

// Each rule button of the create window sets its rule and leaves the other two as they were;
// the chosen button of every pair is the filled one.
TEST_F(MainMenu, TheCreateWindowsRuleButtonsSetTheClassGamesRules) {
    Open();
    Press("Canvas/HostButton");
    ASSERT_TRUE(shown("Canvas/CreateWindow"));
    const std::string card = "Canvas/CreateWindow/Card/";
    struct Step {
        const char* button;
        bool everyone, teacherPlays, faster;
        std::vector<std::string> filled;
    };
    const Step steps[] = {
        {nullptr, false, true, false, {"AnswersA", "TeacherA", "ScoresA"}},
        {"AnswersB", true, true, false, {"AnswersB", "TeacherA", "ScoresA"}},
        {"TeacherB", true, false, false, {"AnswersB", "TeacherB", "ScoresA"}},
        {"ScoresB", true, false, true, {"AnswersB", "TeacherB", "ScoresB"}},
        {"ScoresB", true, false, true, {"AnswersB", "TeacherB", "ScoresB"}},
        {"AnswersA", false, false, true, {"AnswersA", "TeacherB", "ScoresB"}},
        {"TeacherA", false, true, true, {"AnswersA", "TeacherA", "ScoresB"}},
    };
    const Color unchosen = g.at(card + "AnswersB").GetComponent<Image>()->color;
    for (const Step& s : steps) {
        const std::string after = s.button ? s.button : "opening";
        if (s.button) Press(card + s.button);
        const QuizStatics& quiz = Quiz(g.device());
        EXPECT_EQ(quiz.everyoneAnswers, s.everyone) << after;
        EXPECT_EQ(quiz.teacherPlays, s.teacherPlays) << after;
        EXPECT_EQ(quiz.fasterScoresMore, s.faster) << after;
        for (const char* b :
             {"AnswersA", "AnswersB", "TeacherA", "TeacherB", "ScoresA", "ScoresB"}) {
            const bool filled = std::find(s.filled.begin(), s.filled.end(), b) != s.filled.end();
            EXPECT_EQ(g.at(card + b).GetComponent<Image>()->color != unchosen, filled)
                << b << " after " << after;
        }
    }
    // Opened again, the window shows the rules the game will be made with.
    Back();
    Press("Canvas/HostButton");
    EXPECT_NE(g.at(card + "TeacherA").GetComponent<Image>()->color, unchosen);
    EXPECT_EQ(g.at(card + "TeacherB").GetComponent<Image>()->color, unchosen);
}

}  // namespace
}  // namespace qm
