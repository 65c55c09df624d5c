// The Arabic interface mirrors the English one: the same scenes, every rectangle at its mirror
// place, so bars, button orders, table columns and forms run from the right. And the language
// panel: its Close button, the mark on the language in use, and the back key.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/quiz_statics.h"
#include "platform/layout.h"
#include "scenes/game.h"
#include "services/languages.h"
#include "support/game_fixture.h"
#include "text/arabic.h"

namespace qm {
namespace {

struct Placed {
    std::string path;
    Rect rect;
};

// Every object with a rectangle, hidden ones and row templates too, in tree order.
void Collect(GameObject& o, std::vector<Placed>& out) {
    if (auto* rt = o.GetComponent<RectTransform>()) out.push_back({o.Path(), rt->WorldRect()});
    for (auto& c : o.children()) Collect(*c, out);
}

float CentreX(const Rect& r) {
    return r.x + r.w / 2;
}

class Mirror : public ::testing::Test {
  protected:
    void SetUp() override {
        d.Statics<GameAssets>().dir = QM_SOURCE_DIR "/assets";
        InstallGame(d);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    void Open(const std::string& scene, int32_t lang, Vec2 screen) {
        d.settings().SetInt("first_start", 1);
        d.settings().SetInt("language", lang);
        d.screenSize = screen;
        if (scene == "QuizScene") {
            QuizStatics& q = Quiz(d);
            q.isNetworking = false;
            q.currentLevel = 0;
            q.maxLives = 3;
            q.singlePlayerName = "Player_475";
        }
        d.LoadSceneNow(scene);
        d.Run(0.5);
    }
    std::vector<Placed> Layout() {
        std::vector<Placed> out;
        for (auto& r : d.roots()) Collect(*r, out);
        return out;
    }
    GameObject& at(const std::string& path) {
        GameObject* o = d.Find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    Rect RectOf(const std::string& path) {
        return at(path).GetComponent<RectTransform>()->WorldRect();
    }
    void Escape() {
        d.input().Press(Key::Escape);
        d.Frame();
    }

    std::filesystem::path root = testing::FreshDir("mirror");
    Device d{{.dataDir = (root / "data").string(), .seed = 1, .audio = {}, .platform = {}}};
};

TEST_F(Mirror, InArabicEveryScreenIsTheMirrorImageOfTheEnglishOne) {
    // Pairs that read left to right in English on a wide screen (a tall one stacks some): the
    // first stands left of the second there and right of it in Arabic.
    struct Case {
        const char* scene;
        const char *first, *second;
    };
    const Case cases[] = {
        {"MainMenu", "Canvas/PlayerName", "Canvas/RandomName"},
        {"MainMenu", "Canvas/Bottom/HelpButton", "Canvas/Bottom/QuitButton"},
        {"MainMenu", "Canvas/QuitConfirm/Card/Yes", "Canvas/QuitConfirm/Card/No"},  // a dialog
        {"MainMenu", "Canvas/JoinWindow/Card/Refresh", "Canvas/JoinWindow/Card/Join"},
        {"MainMenu", "Canvas/LanguagePanel/Card/Arabic/Icon",
         "Canvas/LanguagePanel/Card/Arabic/Text"},
        {"MainMenu", "Canvas/EditorScreen/Title", "Canvas/EditorScreen/Back"},
        {"MainMenu", "Canvas/EditorScreen/QuestionForm/Card/QuestionCaption",
         "Canvas/EditorScreen/QuestionForm/Card/Question"},  // a form: caption, then the field
        {"QuizScene", "Canvas/TopBar/PlayerName", "Canvas/TopBar/MenuButton"},
        {"QuizScene", "Canvas/Answers/Answer1Button", "Canvas/Answers/Answer2Button"},
        {"QuizScene", "Canvas/Answers/Answer1Button/Badge", "Canvas/Answers/Answer1Button/Mark"},
        // The results table: rank first, then the name, the counts and the score.
        {"QuizScene", "Canvas/EndQuizWindow/Card/PlayersScores/Captions/Rank",
         "Canvas/EndQuizWindow/Card/PlayersScores/Captions/Name"},
        {"QuizScene", "Canvas/EndQuizWindow/Card/PlayersScores/Captions/Name",
         "Canvas/EndQuizWindow/Card/PlayersScores/Captions/Score"},
        {"QuizScene", "Canvas/EndQuizWindow/Card/MainMenu", "Canvas/EndQuizWindow/Card/Restart"},
        // The podium before the table; on it 2nd, 1st, then 3rd.
        {"QuizScene", "Canvas/EndQuizWindow/Card/Podium",
         "Canvas/EndQuizWindow/Card/PlayersScores"},
        {"QuizScene", "Canvas/EndQuizWindow/Card/Podium/Second",
         "Canvas/EndQuizWindow/Card/Podium/First"},
        {"QuizScene", "Canvas/EndQuizWindow/Card/Podium/First",
         "Canvas/EndQuizWindow/Card/Podium/Third"},
    };
    for (Vec2 screen : {Vec2{1280, 800}, ComputeCanvasScale(720, 1280).size}) {
        for (const char* scene : {"MainMenu", "QuizScene"}) {
            SCOPED_TRACE(std::string(scene) + " " + std::to_string(int(screen.x)));
            Open(scene, kEnglish, screen);
            std::vector<Placed> english = Layout();
            std::vector<std::pair<float, float>> englishPairs;
            for (const Case& c : cases)
                if (c.scene == std::string(scene))
                    englishPairs.push_back({CentreX(RectOf(c.first)), CentreX(RectOf(c.second))});
            Open(scene, kArabic, screen);
            std::vector<Placed> arabic = Layout();

            size_t k = 0;
            for (const Case& c : cases) {
                if (c.scene != std::string(scene) || screen.y > screen.x) continue;
                auto [en1, en2] = englishPairs[k++];
                float ar1 = CentreX(RectOf(c.first)), ar2 = CentreX(RectOf(c.second));
                EXPECT_LT(en1, en2) << c.first << " in English";
                EXPECT_GT(ar1, ar2) << c.first << " in Arabic";
            }
            // And nothing keeps its English place: each rectangle is its own mirror image.
            ASSERT_EQ(arabic.size(), english.size());
            std::vector<std::string> unmirrored;
            for (size_t i = 0; i < english.size(); ++i) {
                const Rect &e = english[i].rect, &a = arabic[i].rect;
                ASSERT_EQ(arabic[i].path, english[i].path);
                bool mirrored = std::abs(a.x - (screen.x - e.x - e.w)) < 0.01f &&
                                std::abs(a.y - e.y) < 0.01f && std::abs(a.w - e.w) < 0.01f &&
                                std::abs(a.h - e.h) < 0.01f;
                if (!mirrored) unmirrored.push_back(english[i].path);
            }
            EXPECT_EQ(unmirrored, std::vector<std::string>{});
        }
    }
}

// Every field's hint has its Arabic entry, hidden windows' and the teacher's screens' too: a
// hidden field takes it when it is shown.
void UntranslatedHints(GameObject& o, std::vector<std::string>& out) {
    if (auto* f = o.GetComponent<InputField>(); f && !f->placeholder.empty()) {
        auto* tr = o.GetComponent<ChangeLanguage>();
        if (!tr || tr->Languages.size() <= kArabic || !ContainsArabic(tr->Languages[kArabic]))
            out.push_back(o.Path() + " \"" + f->placeholder + "\"");
    }
    for (auto& c : o.children()) UntranslatedHints(*c, out);
}

TEST_F(Mirror, EveryFieldsHintIsTranslatedAndShownInArabic) {
    Open("MainMenu", kArabic, {1280, 800});
    std::vector<std::string> untranslated;
    for (auto& r : d.roots()) UntranslatedHints(*r, untranslated);
    EXPECT_EQ(untranslated, std::vector<std::string>{});
    EXPECT_EQ(at("Canvas/PlayerName").GetComponent<InputField>()->placeholder, "اسمك");
}

TEST_F(Mirror, TheLanguagePanelMarksTheLanguageInUseAndClosesByItsButtonOrTheBackKeyFirst) {
    Open("MainMenu", kEnglish, {1280, 800});
    GameObject& panel = at("Canvas/LanguagePanel");
    GameObject& help = at("Canvas/HelpWindow");
    auto open = [&] {
        ASSERT_TRUE(at("Canvas/Bottom/LanguageButton").GetComponent<Button>()->Click());
        d.Run(0.5);  // past the opening
        ASSERT_TRUE(panel.activeSelf());
        ASSERT_FLOAT_EQ(panel.GetComponent<RectTransform>()->localScale.x, 1);
    };
    auto marks = [&] {
        return at("Canvas/LanguagePanel/Card/English/Current").GetComponent<Text>()->text + "|" +
               at("Canvas/LanguagePanel/Card/Arabic/Current").GetComponent<Text>()->text;
    };

    open();
    EXPECT_EQ(marks(), "\u2713|");
    ASSERT_TRUE(at("Canvas/LanguagePanel/Card/Close").GetComponent<Button>()->Click());
    d.Run(0.5);
    EXPECT_FALSE(panel.activeSelf()) << "Close closes it";
    EXPECT_EQ(d.settings().GetInt("language"), kEnglish) << "and changes nothing";

    // Over an open window the back key closes the panel, and only the panel.
    help.SetActive(true);
    open();
    Escape();
    d.Run(0.5);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_TRUE(help.activeSelf());
    EXPECT_FALSE(at("Canvas/QuitConfirm").activeSelf());
    Escape();
    EXPECT_FALSE(help.activeSelf()) << "the next press goes on as before";

    // Opened again after the back key, it opens (its animation did not lose its direction).
    open();
    ASSERT_TRUE(at("Canvas/LanguagePanel/Card/Arabic").GetComponent<Button>()->Click());
    d.Run(0.5);
    EXPECT_FALSE(panel.activeSelf());
    open();
    EXPECT_EQ(marks(), "|\u2713");
}

}  // namespace
}  // namespace qm
