/*
 * Drives the main menu of a simulated device the way a player would, by clicking objects found by
 * path, typing into fields, pressing the back key and letting frames pass. The results are read
 * back from the scene's objects, the stored settings, the quiz rules, and the platform's record of
 * opened links and window requests. A test first sets the settings it depends on, then loads the
 * scene, because the menu takes its names, language and volume from them as it opens. One device
 * lives for a whole test, so settings outlast a reopened scene, while the restart test builds
 * separate devices to prove that choices reach the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/quiz_statics.h"
#include "engine/files.h"
#include "menu/ui_network_manager.h"
#include "questions/stored_files.h"
#include "services/languages.h"
#include "support/game_fixture.h"

namespace qm {
namespace {

using testing::Content;
using testing::GameDevice;

// A test must call Open before it uses ui or presses anything. Each test gets its own device, so
// settings made in one do not reach another.
class MainMenu : public ::testing::Test {
  protected:
    // May be called again within a test to come back to the menu with the settings as they now
    // stand. The frame lets the loaded scene start before anything is read, and ui is fetched anew
    // so that it does not keep pointing at the manager of the scene just replaced.
    void Open() {
        g.device().LoadSceneNow("MainMenu");
        g.device().Frame();
        ui = UI_NetworkManager::instance(g.device());
    }
    // A refused click fails here and skips the frame, but ASSERT_TRUE returns only from this
    // helper: the calling test runs on. The path is printed to tell which press failed.
    void Press(const std::string& path) {
        ASSERT_TRUE(g.at(path).GetComponent<Button>()->Click()) << path;
        g.device().Frame();
    }
    // The key press is only queued as input; the frame after it is what lets the menu react, so
    // one call closes at most one window.
    void Back() {
        g.device().input().Press(Key::Escape);
        g.device().Frame();
    }
    bool shown(const std::string& path) { return g.at(path).activeSelf(); }
    std::string field(const std::string& path) {
        return g.at(path).GetComponent<InputField>()->text();
    }

    GameDevice g{Content{{"A?|a|b|||10\n", "B?|a|b|||10\n"}}};
    // Null until Open has run.
    UI_NetworkManager* ui = nullptr;
};

// A stored name wins over a random one, and a random one is made only when there is nothing to
// keep. The game name offered in the create window is built from whichever name was taken.
TEST_F(MainMenu, TheNamesComeFromTheStoredNameOrARandomOne) {
    g.device().settings().SetInt("first_start", 1);
    g.device().settings().SetInt("language", kArabic);
    Open();
    // Kept in a variable because the game name must contain this very random name, which has a
    // number from 100 to 999.
    std::string name = field("Canvas/PlayerName");
    EXPECT_TRUE(std::regex_match(name, std::regex("Player_[1-9][0-9][0-9]"))) << name;
    EXPECT_EQ(field("Canvas/CreateWindow/Card/GameName"), "تحدي " + name);

    g.device().settings().SetString("player_name", "Lina");
    Open();
    EXPECT_EQ(field("Canvas/PlayerName"), "Lina");
    EXPECT_EQ(field("Canvas/CreateWindow/Card/GameName"), "تحدي Lina");
    // With "Lina" in the field the call changes nothing; it fills in a name only once the field
    // has been emptied below.
    ui->RandomPlayerName();
    EXPECT_EQ(field("Canvas/PlayerName"), "Lina");
    ui->PlayerName_input->SetText("");
    ui->RandomPlayerName();
    EXPECT_TRUE(std::regex_match(field("Canvas/PlayerName"), std::regex("Player_[0-9]{3}")));
    ui->PlayerName_input->SetText("Omar");
    // Ending the edit stands for the player leaving the field, after which the name must be in the
    // settings.
    ui->PlayerName_input->EndEdit();
    EXPECT_EQ(g.device().settings().GetString("player_name"), "Omar");
}

// The offered game name is in the interface's language and follows a switch until the player
// types one of their own.
TEST_F(MainMenu, TheDefaultGameNameIsInTheInterfacesLanguage) {
    // Each row gives the language at opening, the language switched to, and the game name expected
    // before and after. "Lina" with English then Arabic goes from "Challenge Lina" to "تحدي Lina",
    // unless a typed "Room 4" has replaced the offer.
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
        // Set again for each row, since the rows share one device and the row before has switched
        // the language and typed another name.
        g.device().settings().SetString("player_name", "Lina");
        g.device().settings().SetInt("first_start", 1);
        g.device().settings().SetInt("language", c.first);
        Open();
        EXPECT_EQ(field("Canvas/CreateWindow/Card/GameName"), c.before) << c.first;
        // Typed after the first check, so that even in this row the "before" text is the offered
        // one.
        if (c.typed)
            g.at("Canvas/CreateWindow/Card/GameName").GetComponent<InputField>()->SetText("Room 4");
        // Checked first because the result is dereferenced at once below; a missing manager ends
        // the test instead of crashing it.
        ASSERT_TRUE(g.device().Find("LanguagesManager"));
        g.device()
            .Find("LanguagesManager")
            ->GetComponent<LanguagesManager>()
            ->ChangeAppLanguage(c.then);
        // The offered name is read only after a frame, giving the menu the chance to follow the
        // switch.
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
    // The message and the waiting window are open together, so the first back key must pick
    // between them: the message goes and the wait stays.
    ui->ShowMessage("Sorry");
    ui->Public_Server_WaitToStart->SetActive(true);
    EXPECT_EQ(g.text("Canvas/MessageWindow/Message"), "Sorry");
    Back();
    EXPECT_FALSE(shown("Canvas/MessageWindow"));
    EXPECT_TRUE(shown("Canvas/WaitWindow"));
    Back();
    EXPECT_FALSE(shown("Canvas/WaitWindow"));
    // Nothing is left to close, so the key now brings up the quit question, and pressing it once
    // more takes the question away.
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
    // Half a second is enough for the clip to finish, in either direction.
    g.device().Run(0.5);
    EXPECT_TRUE(shown("Canvas/AboutWindow"));
    Press("Canvas/AboutWindow/Card/Close");
    // Press runs a single frame, so the closing clip has only begun and the window must still be
    // active; it is switched off when the clip ends.
    EXPECT_TRUE(shown("Canvas/AboutWindow")) << "closing plays first";
    g.device().Run(0.5);
    EXPECT_FALSE(shown("Canvas/AboutWindow"));

    Press("Canvas/Bottom/AboutButton");
    g.device().Run(0.5);
    Back();  // closed without its clip: the next press plays the closing clip
    // The same button plays the clip forwards or backwards in turn. The back key hid the window
    // without turning the direction round, so this press shows it for the closing clip and it is
    // gone half a second later.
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
    // Two players is the least a game can have: asking for 1 shows 2.
    slider->SetValue(1);
    EXPECT_EQ(g.text("Canvas/CreateWindow/Card/PlayersCount"), "2");

    Press("Canvas/Bottom/AboutButton");
    Press("Canvas/AboutWindow/Card/Website");
    Press("Canvas/AboutWindow/Card/Email");
    // The first mail link was opened with no address stored and used the default; from here the
    // stored address must take its place.
    g.device().settings().SetString(kSupportEmailKey, "teacher@school.test");
    ui->SendEmail();
    // The list is compared whole, so the order of the links counts and an extra one would fail.
    EXPECT_EQ(
        g.device().platform().openedUrls,
        (std::vector<std::string>{kDefaultWebUrl, "mailto:support@quillmark.example?subject=&body=",
                                  "mailto:teacher@school.test?subject=&body="}));

    Press("Canvas/Bottom/QuitButton");
    // The button only raises the question; quitting is requested by the answer.
    EXPECT_FALSE(g.device().platform().quitRequested);
    Press("Canvas/QuitConfirm/Card/Yes");
    EXPECT_TRUE(g.device().platform().quitRequested);
}

// The volume slider may run 0..1 or 0..100: what is stored and heard is its share of the range.
TEST_F(MainMenu, TheVolumeSliderStoresAndAppliesItsShareAndTheMenuRestoresIt) {
    struct Case {
        float max, value, stored;
    };
    // The stored value is the slider's value divided by its maximum: 40 of 100 gives 0.4, and 0.3
    // of 1 stays 0.3. Zero is included to show that silence is stored as a value and not taken for
    // a missing setting.
    const Case cases[] = {{1, 0.3f, 0.3f}, {100, 40, 0.4f}, {100, 0, 0}, {1, 1, 1}};
    for (const auto& c : cases) {
        Open();
        auto& slider = g.device().CreateObject("VolumeProbe").AddComponent<Slider>();
        slider.SetMaxValue(c.max);
        slider.SetValue(c.value);
        ui->Slider_SoundVolume(&slider);
        EXPECT_FLOAT_EQ(g.device().settings().GetFloat(kSoundVolumeSetting), c.stored) << c.value;
        // Turned up to full by hand so that the check after reopening can pass for the lower
        // volumes only if the menu restored them from the setting.
        g.device().audio().SetMasterVolume(1);
        Open();
        EXPECT_FLOAT_EQ(g.device().audio().masterVolume(), c.stored) << "reopened, " << c.value;
    }
}

// The request follows what the window is, not the last request: F11 may have changed it since.
TEST_F(MainMenu, TheFullScreenButtonAsksForTheOppositeOfWhatTheWindowIs) {
    Open();
    for (bool now : {false, true, false}) {
        // The test plays the window's part here. With the window not full screen the request must
        // hold true; an optional is compared, so no request at all fails as well.
        g.device().platform().fullScreen = now;
        ui->btn_FullScreen();
        EXPECT_EQ(g.device().platform().fullScreenRequest, std::optional<bool>(!now)) << now;
    }
}

// What the settings window shows once opened, and what is in force: the name in the menu's field
// and in the window's, the volume on the slider, as written and as heard, the filled choice of
// each pair, the sound and the layout's direction.
std::string SettingsShown(GameDevice& g) {
    Device& d = g.device();
    // EXPECT rather than ASSERT, because this function returns a string and ASSERT may be used
    // only where nothing is returned.
    EXPECT_TRUE(g.at("Canvas/Bottom/SettingsButton").GetComponent<Button>()->Click());
    d.Frame();
    EXPECT_TRUE(g.at("Canvas/SettingsWindow").activeSelf());
    const std::string card = "Canvas/SettingsWindow/Card/";
    auto field = [&](const std::string& path) {
        return g.at(path).GetComponent<InputField>()->text();
    };
    // Gives a line such as "Omar/Omar 40 40% 40 sound_on english windowed playing ltr". The two
    // bare numbers are the slider and the heard volume in hundredths, rounded because a float such
    // as 0.4 times 100 need not be exactly 40.
    std::string s =
        field("Canvas/PlayerName") + "/" + field(card + "PlayerName") + " " +
        std::to_string(std::lround(g.at(card + "VolumeSlider").GetComponent<Slider>()->value())) +
        " " + g.text(card + "VolumeValue") + " " +
        std::to_string(std::lround(d.audio().masterVolume() * 100));
    // The colour is that of a chosen button. The names are added in the order of SettingChoices,
    // so reordering that list changes the text the cases expect, and a pair with both or neither
    // filled shows up as a wrong word count.
    for (const auto& c : UI_NetworkManager::instance(d)->SettingChoices)
        if (c.button->GetComponent<Image>()->color == Color::Rgb(58, 99, 214)) s += " " + c.choice;
    return s + (d.audio().paused() ? " paused" : " playing") + (d.mirrorLayout ? " rtl" : " ltr");
}

// Each control of the settings window stores its choice at once; a new run (a fresh device whose
// settings are read back from the file) starts with it, in the window and in force.
TEST_F(MainMenu, EverySettingIsStoredAtOnceAndIsThereAfterARestart) {
    const std::string card = "Canvas/SettingsWindow/Card/";
    struct Case {
        const char* what;
        // Used in this order, which lets a row change a setting and change it back.
        std::vector<std::pair<const char*, const char*>> uses;  // a control, and a value or ""
        const char* key;
        std::string stored;  // as a fresh store reads it back
        std::string shown;   // in the new run
    };
    // In the first name the zero-width character goes, the no-break space counts as a space, runs
    // of spaces become one and the ends are trimmed. The second holds nothing visible, so "Omar"
    // stays. Arabic also changes the percent sign and turns the layout round.
    const Case cases[] = {
        {"a name, cleaned",
         {{"PlayerName", "  Lina\u200B  al\u00A0 Amin "}},
         "player_name",
         "Lina al Amin",
         "Lina al Amin/Lina al Amin 100 100% 100 sound_on english windowed playing ltr"},
        {"a name of nothing visible keeps the one in use",
         {{"PlayerName", " \u200F\u2028 "}},
         "player_name",
         "Omar",
         "Omar/Omar 100 100% 100 sound_on english windowed playing ltr"},
        {"the volume",
         {{"VolumeSlider", "40"}},
         kSoundVolumeSetting,
         "0.4",
         "Omar/Omar 40 40% 40 sound_on english windowed playing ltr"},
        {"no volume",
         {{"VolumeSlider", "0"}},
         kSoundVolumeSetting,
         "0",
         "Omar/Omar 0 0% 0 sound_on english windowed playing ltr"},
        {"muted",
         {{"SoundB", ""}},
         kSoundMutedSetting,
         "1",
         "Omar/Omar 100 100% 100 sound_muted english windowed paused ltr"},
        {"muted, then on again",
         {{"SoundB", ""}, {"SoundA", ""}},
         kSoundMutedSetting,
         "0",
         "Omar/Omar 100 100% 100 sound_on english windowed playing ltr"},
        {"Arabic",
         {{"LanguageB", ""}},
         "language",
         "1",
         "Omar/Omar 100 100\u066A 100 sound_on arabic windowed playing rtl"},
        {"Arabic, then English",
         {{"LanguageB", ""}, {"LanguageA", ""}},
         "language",
         "0",
         "Omar/Omar 100 100% 100 sound_on english windowed playing ltr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A device for each row, so that the settings of one row cannot make up for a choice
        // another failed to store.
        GameDevice first{Content{{"A?|a|b|||10\n"}}};
        first.device().settings().SetInt("first_start", 1);
        first.device().settings().SetString("player_name", "Omar");
        first.device().LoadSceneNow("MainMenu");
        first.device().Frame();
        // Called to open the settings window; the text it returns is not needed here.
        SettingsShown(first);
        for (const auto& [control, value] : c.uses) {
            GameObject& o = first.at(card + control);
            // The control's component decides how the value is used: text is typed and the edit
            // ended, a slider is given the number, and anything else must be a button, whose empty
            // value is ignored.
            if (auto* f = o.GetComponent<InputField>()) {
                f->SetText(value);
                f->EndEdit();
            } else if (auto* slider = o.GetComponent<Slider>()) {
                slider->SetValue(std::stof(value));
            } else {
                ASSERT_TRUE(o.GetComponent<Button>()->Click()) << control;
            }
            first.device().Frame();
        }
        // A second store reads the file while the first device is still running, which proves the
        // choice was written at once and not on shutdown.
        Settings fresh;
        fresh.Open((first.dataDir() / "settings.json").string());
        std::string stored = fresh.GetString(c.key);
        // Empty means the setting is not kept as text, so it is read as a number instead. The
        // stream prints 0.4f as "0.4" and a language of 1 as "1", while a missing key would show
        // as "-1".
        if (stored.empty()) {
            std::ostringstream number;
            number << fresh.GetFloat(c.key, -1);
            stored = number.str();
        }
        EXPECT_EQ(stored, c.stored) << c.key;

        // The callback receives the new device's data folder. Copying a file onto a folder puts it
        // inside under its own name, so the new run finds settings.json where the first run kept
        // it.
        GameDevice restarted{Content{{"A?|a|b|||10\n"}}, 7, [&](const std::filesystem::path& data) {
                                 std::filesystem::copy(first.dataDir() / "settings.json", data);
                             }};
        restarted.device().LoadSceneNow("MainMenu");
        restarted.device().Frame();
        EXPECT_EQ(SettingsShown(restarted), c.shown);
    }
}

// Full screen is the window's to keep (its "window" setting): the pair asks the window and shows
// what it is about to be, or what it is when F11 changed it.
TEST_F(MainMenu, TheScreenChoiceAsksTheWindowAndShowsWhatItIs) {
    // One round: how the window stands, what is pressed, what must be asked of the window, and
    // which choice must then be filled.
    struct Case {
        bool window;        // full screen before
        const char* press;  // "" for none
        std::optional<bool> request;
        const char* shown;
    };
    // The first row shows "full_screen" while the window is still windowed, since the request is
    // pending. The third asks for what the window already is and still sends the request. The last
    // two press nothing, as when F11 changed the window, and must follow it without asking.
    const Case cases[] = {{false, "ScreenB", true, "full_screen"},
                          {true, "ScreenA", false, "windowed"},
                          {true, "ScreenB", true, "full_screen"},
                          {true, "", std::nullopt, "full_screen"},
                          {false, "", std::nullopt, "windowed"}};
    Open();
    Press("Canvas/Bottom/SettingsButton");
    Platform& platform = g.device().platform();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.press) + (c.window ? " from full screen" : " from a window"));
        platform.fullScreen = c.window;
        // Without this a request left from the row before would also spoil the rows that expect
        // none.
        platform.fullScreenRequest.reset();  // as the window takes each one up
        if (*c.press)
            Press(std::string("Canvas/SettingsWindow/Card/") + c.press);
        else
            g.device().Frame();
        EXPECT_EQ(platform.fullScreenRequest, c.request);
        // Names are joined, so two filled buttons would give both words and none an empty string;
        // either fails the comparison.
        std::string filled;
        // The list also holds the sound and language choices; the name test picks out "windowed"
        // and "full_screen".
        for (const auto& choice : ui->SettingChoices)
            if (choice.choice.find("window") != std::string::npos ||
                choice.choice.find("screen") != std::string::npos)
                if (choice.button->GetComponent<Image>()->color == Color::Rgb(58, 99, 214))
                    filled += choice.choice;
        EXPECT_EQ(filled, c.shown);
    }
}

TEST_F(MainMenu, SwitchingToArabicChangesEveryVisibleTextAndIsRemembered) {
    Open();
    EXPECT_EQ(g.text("Canvas/PlayButton/Text"), "Play levels");
    Press("Canvas/Bottom/LanguageButton");
    // Time for the panel's opening to finish before a button on it is pressed.
    g.device().Run(0.4);
    Press("Canvas/LanguagePanel/Card/Arabic");
    EXPECT_EQ(g.text("Canvas/PlayButton/Text"), "العب المراحل");
    EXPECT_EQ(g.text("Canvas/Subtitle"), "مسابقة الصف");
    EXPECT_EQ(g.device().settings().GetInt("language"), kArabic);
    g.device().Run(0.4);
    EXPECT_FALSE(shown("Canvas/LanguagePanel")) << "choosing closes the panel";
    EXPECT_EQ(g.at("Canvas/Bottom/LanguageButton/Icon").GetComponent<RawImage>()->texture->name,
              "IconLanguageAr");

    // Loading the menu again shows that the language came from the settings, and starting a level
    // shows that it holds beyond the menu.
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
    // The rows form a chain, each starting from the rules the one before left, so their order
    // matters. The first presses nothing and states the rules at opening. "ScoresB" comes twice to
    // show that pressing the chosen button again does not switch it off.
    const Step steps[] = {
        {nullptr, false, true, false, {"AnswersA", "TeacherA", "ScoresA"}},
        {"AnswersB", true, true, false, {"AnswersB", "TeacherA", "ScoresA"}},
        {"TeacherB", true, false, false, {"AnswersB", "TeacherB", "ScoresA"}},
        {"ScoresB", true, false, true, {"AnswersB", "TeacherB", "ScoresB"}},
        {"ScoresB", true, false, true, {"AnswersB", "TeacherB", "ScoresB"}},
        {"AnswersA", false, false, true, {"AnswersA", "TeacherB", "ScoresB"}},
        {"TeacherA", false, true, true, {"AnswersA", "TeacherA", "ScoresB"}},
    };
    // Taken from AnswersB before any press, so it relies on AnswersA being the chosen one when the
    // window opens.
    const Color unchosen = g.at(card + "AnswersB").GetComponent<Image>()->color;
    for (const Step& s : steps) {
        const std::string after = s.button ? s.button : "opening";
        if (s.button) Press(card + s.button);
        const QuizStatics& quiz = Quiz(g.device());
        EXPECT_EQ(quiz.everyoneAnswers, s.everyone) << after;
        EXPECT_EQ(quiz.teacherPlays, s.teacherPlays) << after;
        EXPECT_EQ(quiz.fasterScoresMore, s.faster) << after;
        // All six are checked after each step, which catches a press that also disturbs another
        // pair.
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
    // The last step left the teacher playing, so after closing and reopening TeacherA must be the
    // filled one.
    EXPECT_NE(g.at(card + "TeacherA").GetComponent<Image>()->color, unchosen);
    EXPECT_EQ(g.at(card + "TeacherB").GetComponent<Image>()->color, unchosen);
}

// The create window's questions: a question file of the data folder chosen in its chooser is
// named there and is what the game will draw from; a file that cannot be played is refused with
// its reason and the choice stays; the question bank can be chosen again. The back key closes the
// chooser alone.
TEST_F(MainMenu, TheCreateWindowChoosesTheGamesQuestionFileAndRefusesOneThatCannotBePlayed) {
    const std::filesystem::path folder = g.dataDir() / "Questions";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteFileAtomic((folder / "math.qen").string(),
                                WriteQuestionFile({{"1 + 1?", "2", "3", "", "", 10}}))
                    .ok());
    // Two ways to be unplayable: this one is not a question file at all, while the next is written
    // properly but holds no questions.
    ASSERT_TRUE(WriteFileAtomic((folder / "broken.qen").string(), std::string("not a file")).ok());
    ASSERT_TRUE(WriteFileAtomic((folder / "empty.qen").string(), WriteQuestionFile({})).ok());
    Open();
    Press("Canvas/HostButton");
    const std::string chosen = "Canvas/CreateWindow/Card/QuestionsFile/Text";
    const std::string chooser = "Canvas/QuestionsFileWindow";
    EXPECT_EQ(g.text(chosen), "The question bank");
    // Opens the chooser and presses the row whose text is the file's name. Inactive rows are
    // skipped, and reaching the end without a match fails with the name looked for.
    const auto pick = [&](const std::string& name) {
        Press("Canvas/CreateWindow/Card/QuestionsFile");
        ASSERT_TRUE(shown(chooser));
        GameObject& content = g.at(chooser + "/Card/Browser/Entries/Viewport/Content");
        for (auto& row : content.children())
            if (row->activeSelf())
                if (Text* t = row->GetComponentInChildren<Text>(); t && t->text == name)
                    return Press(row->Path());
        FAIL() << "no row " << name;
    };
    struct Case {
        const char* file;
        bool taken;
        const char* why;  // the start of the chooser's line when refused
    } cases[] = {{"broken.qen", false, "broken.qen cannot be played: "},
                 {"empty.qen", false, "empty.qen cannot be played: "},
                 {"math.qen", true, ""}};
    // The refused files come first, while the bank is still the choice, so the expected text and
    // the empty path show that a refusal changed nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        pick(c.file);
        EXPECT_EQ(shown(chooser), !c.taken);
        // For the accepted file the expected start is empty, which matches whatever the line says.
        EXPECT_TRUE(g.text(chooser + "/Card/Status").starts_with(c.why))
            << g.text(chooser + "/Card/Status");
        EXPECT_EQ(g.text(chosen), c.taken ? c.file : "The question bank");
        // The window shows just the file's name, but the quiz keeps the full path; an empty path
        // stands for the question bank.
        EXPECT_EQ(Quiz(g.device()).questionsFile,
                  c.taken ? (folder / c.file).string() : std::string());
        // A refusal leaves the chooser open for another try, so it has to be closed here; an
        // accepted file has already closed it, and a back key then would act on the create window.
        if (!c.taken) Back();
        EXPECT_FALSE(shown(chooser)) << "the back key closes the chooser";
        EXPECT_TRUE(shown("Canvas/CreateWindow")) << "and only the chooser";
    }
    // "math.qen" is in use at this point, so going back to the bank has a real choice to undo.
    Press("Canvas/CreateWindow/Card/QuestionsFile");
    Press(chooser + "/Card/WorkingBank");
    EXPECT_FALSE(shown(chooser));
    EXPECT_EQ(g.text(chosen), "The question bank");
    EXPECT_EQ(Quiz(g.device()).questionsFile, "");
}

}  // namespace
}  // namespace qm
