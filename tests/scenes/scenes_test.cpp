// The two scenes with the real content, on wide and tall screens and in both languages, as the
// window shows them: every shown element stays inside the box it is drawn on, elements side by
// side do not overlap, every text fits its box at a legible size (measured with the window's
// font), every text stands out from what is behind it (contrast at least 4.5:1) and, on a
// projector's 1920x1080, is drawn large enough to read from the back of a classroom, and a switch
// of language reaches every text shown at once.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "common/lan_statics.h"
#include "common/quiz_statics.h"
#include "editor/create_edit_manager.h"
#include "lan/join_code.h"
#include "menu/ui_network_manager.h"
#include "platform/draw_list.h"
#include "platform/layout.h"
#include "platform/renderer.h"
#include "quiz/class_players.h"
#include "scenes/game.h"
#include "scenes/ui_kit.h"
#include "services/languages.h"
#include "support/game_fixture.h"
#include "support/readability.h"
#include "text/arabic.h"

namespace qm {
namespace {

constexpr float kSlack = 0.5f;          // reference units of rounding allowed at an edge
constexpr float kLegibleShare = 0.75f;  // a text may shrink to fit, but not below this share

struct Shape {
    const char* name;
    int w, h;  // window pixels
};
const Shape kShapes[] = {{"1280x800", 1280, 800},
                         {"1920x1080", 1920, 1080},
                         {"720x1280", 720, 1280},
                         {"1080x2400", 1080, 2400},
                         {"640x480", 640, 480},  // the window's smallest size
                         // Shaped between wide and tall: shown with bars at the nearer shape.
                         {"640x640", 640, 640},
                         {"640x900", 640, 900},
                         {"1024x768", 1024, 768}};

// The window's fonts on an off-screen surface: text widths as the window measures them.
class Fonts {
  public:
    Fonts() {
        if (TTF_Init() != 0) return;
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
        if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
        if (renderer_) measurer_ = std::make_unique<SdlRenderer>(renderer_);
    }
    ~Fonts() {
        builder_.reset();
        measurer_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
        TTF_Quit();
    }
    bool ok() const { return measurer_ && measurer_->fontError().empty(); }

    // "" when the text fits its box at no less than kLegibleShare of its size (and no less than
    // minPx), with no word cut, in the window's pixels as the window lays it out (a one-line text
    // cut to fit at its size); else what is wrong.
    std::string Misfit(const std::string& text, int size, bool bold, const Rect& box, int minPx = 0,
                       bool oneLine = false) {
        int fontSize = std::max(1, static_cast<int>(std::lround(size * pixelsPerUnit)));
        const FontMetrics font = FontOf(*measurer_, bold);
        int w = static_cast<int>(box.w * pixelsPerUnit),
            h = static_cast<int>(box.h * pixelsPerUnit);
        const TextFit fit = FitFor(oneLine, fontSize);
        TextBlockLayout lay = FitText(text, fontSize, w, h, font, fit.minPx, fit.wrap);
        bool wide =
            std::any_of(lay.widths.begin(), lay.widths.end(), [&](int lw) { return lw > w; });
        if (!wide && !lay.splitWord && lay.blockHeight() <= h &&
            lay.px >= kLegibleShare * fontSize && lay.px >= minPx)
            return "";
        return "\"" + text + "\" needs " + std::to_string(fontSize) + " px in " +
               std::to_string(w) + "x" + std::to_string(h) + ", gets " + std::to_string(lay.px) +
               " px in " + std::to_string(lay.lines.size()) + " lines" +
               (lay.splitWord ? ", a word cut" : "");
    }

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlRenderer> measurer_;
    std::optional<DrawListBuilder> builder_;

  public:
    float pixelsPerUnit = 1;  // of the window being checked

    // What the window draws of the device at k window pixels per reference unit.
    DrawList Draw(Device& d, float k) {
        if (!builder_) builder_.emplace(*measurer_);
        return builder_->Build(d, FrameState{}, k);
    }
};

constexpr double kMinContrast = 4.5;

// The size in pixels a class reads a text at from the back of the room, by what the text is.
int NeededPx(const GameObject& o) {
    const std::string parent = o.parent() ? o.parent()->name : "";
    // A list's rows are copies of its template, named by their place or their player's id.
    const bool inRow = parent.ends_with("Row") || (o.parent() && o.parent()->parent() &&
                                                   o.parent()->parent()->name == "Content");
    static const std::set<std::string> counters = {"Score", "RightAnswers", "Lives", "Progress"};
    static const std::set<std::string> rowValues = {"Name",  "Id",    "Rank",  "Answered",
                                                    "Right", "Wrong", "Score", "Result"};
    if (o.name == "Question" && parent == "QuestionForm") return 48;
    // The podium is read from the back of the room: its names, places and scores.
    for (const GameObject* up = o.parent(); up; up = up->parent())
        if (up->name == "Podium") return 28;
    if (o.name == "Text" && parent.starts_with("Answer") && parent.ends_with("Button")) return 36;
    if ((o.name == "PlayerName" && parent == "TopBar") ||
        (o.name == "Counter" && parent == "QuestionForm") ||
        (counters.count(o.name) && parent.ends_with("Box")) || (rowValues.count(o.name) && inRow) ||
        ((o.name == "HostName" || o.name == "PlayersCount") && parent == "Card"))
        return 28;
    return 20;
}

std::string Hex(Rgba8 c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// Every text of the frame that does not stand out from what is behind it and, with sizes, every
// one drawn smaller than a class needs.
std::vector<std::string> Unreadable(const DrawList& list, bool sizes) {
    std::vector<std::string> out;
    for (const testing::ShownText& s : testing::ShownTexts(list)) {
        const GameObject* o = s.cmd->source;
        std::string what = (o ? o->Path() : "?") + " \"" + s.cmd->text + "\"";
        if (s.contrast < kMinContrast) {
            char ratio[16];
            std::snprintf(ratio, sizeof ratio, "%.2f:1", s.contrast);
            out.push_back(what + ": contrast " + ratio + ", " + Hex(s.ink) + " on " +
                          Hex(s.behind));
        }
        int needed = o ? NeededPx(*o) : 20;
        if (sizes && s.cmd->px < needed)
            out.push_back(what + ": " + std::to_string(s.cmd->px) + " px, needs " +
                          std::to_string(needed));
    }
    return out;
}

bool Inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
           inner.x + inner.w <= outer.x + outer.w + kSlack &&
           inner.y + inner.h <= outer.y + outer.h + kSlack;
}

bool Overlap(const Rect& a, const Rect& b) {
    float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > kSlack && h > kSlack;
}

bool SameRect(const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) <= kSlack && std::abs(a.y - b.y) <= kSlack &&
           std::abs(a.w - b.w) <= kSlack && std::abs(a.h - b.h) <= kSlack;
}

bool Drawn(const GameObject& o) {
    auto* rt = o.GetComponent<RectTransform>();
    return o.activeInHierarchy() && !o.destroyPending() && rt && rt->localScale.x != 0;
}

// Siblings that lie over one another on purpose: the answers' lock, the turn's banner between the
// question and the answers, the "Get ready" card over both, and the message window's text and
// button over its card.
bool MeantToOverlap(const GameObject& a, const GameObject& b) {
    static const std::set<std::pair<std::string, std::string>> pairs = {
        {"Answers", "SubmitAnswer"},  {"Feedback", "QuestionForm"}, {"Feedback", "Answers"},
        {"Feedback", "SubmitAnswer"}, {"GetReady", "QuestionForm"}, {"GetReady", "Answers"},
        {"GetReady", "SubmitAnswer"}, {"Card", "Message"},          {"Card", "OK"}};
    return pairs.count({a.name, b.name}) || pairs.count({b.name, a.name});
}

bool IsBox(const GameObject& o) {
    return o.GetComponent<Image>() || o.GetComponent<RawImage>();
}

// Every fault of the shown tree below o: leaving the box it is drawn on, overlapping a sibling,
// a text that does not fit.
void Faults(GameObject& o, Fonts& fonts, std::vector<std::string>& out) {
    if (!Drawn(o)) return;
    Rect r = o.GetComponent<RectTransform>()->WorldRect();
    if (auto* t = o.GetComponent<Text>(); t && !t->text.empty())
        if (std::string why = fonts.Misfit(t->text, t->fontSize, t->bold, r, 0, t->oneLine);
            !why.empty())
            out.push_back(o.Path() + ": " + why);
    std::vector<GameObject*> shown;
    for (auto& child : o.children())
        if (Drawn(*child)) shown.push_back(child.get());
    for (GameObject* c : shown) {
        Rect cr = c->GetComponent<RectTransform>()->WorldRect();
        if (IsBox(o) && !Inside(cr, r)) out.push_back(c->Path() + " leaves the box it is drawn on");
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            Rect a = shown[i]->GetComponent<RectTransform>()->WorldRect();
            Rect b = shown[j]->GetComponent<RectTransform>()->WorldRect();
            // A sibling as large as its parent is a backdrop or a cover.
            if (SameRect(a, r) || SameRect(b, r) || MeantToOverlap(*shown[i], *shown[j])) continue;
            if (Overlap(a, b)) out.push_back(shown[i]->Path() + " overlaps " + shown[j]->name);
        }
    for (GameObject* c : shown) Faults(*c, fonts, out);
}

// Every shown list whose rows all lie in its view but that draws a scrollbar's thumb anyway.
void NeedlessScrollbars(GameObject& o, const DrawList& list, std::vector<std::string>& out) {
    if (!Drawn(o)) return;
    auto* scroll = o.GetComponent<ScrollRect>();
    if (scroll && scroll->viewport && scroll->content && scroll->verticalScrollbar) {
        const Rect view = scroll->viewport->WorldRect();
        bool fits = true;
        for (auto& row : scroll->content->gameObject().children())
            if (Drawn(*row) && !Inside(row->GetComponent<RectTransform>()->WorldRect(), view))
                fits = false;
        const GameObject* bar = &scroll->verticalScrollbar->gameObject();
        if (fits && std::any_of(list.begin(), list.end(), [&](const DrawCmd& c) {
                return c.kind == DrawCmd::Kind::Fill && c.source == bar;
            }))
            out.push_back(o.Path() + ": a scrollbar though its rows fit");
    }
    for (auto& c : o.children()) NeedlessScrollbars(*c, list, out);
}

TEST(Readability, ContrastRatiosAreWcagsAndTakeWhatIsBehindEachPartOfALine) {
    const Rgba8 white{255, 255, 255, 255}, black{0, 0, 0, 255};
    struct Case {
        Rgba8 a, b;
        double ratio;
    };
    for (const Case& c :
         {Case{black, white, 21}, Case{white, white, 1},
          Case{{118, 118, 118, 255}, white, 4.54},  // the lightest grey that passes
          Case{{119, 119, 119, 255}, white, 4.48}, Case{{46, 170, 98, 255}, white, 2.98}})
        EXPECT_NEAR(testing::ContrastRatio(c.a, c.b), c.ratio, 0.01) << Hex(c.a);

    auto fill = [](PixelRect r, Rgba8 c) {
        DrawCmd cmd;
        cmd.rect = r;
        cmd.color = c;
        return cmd;
    };
    auto text = [](PixelRect r, Rgba8 c) {
        DrawCmd cmd;
        cmd.kind = DrawCmd::Kind::Text;
        cmd.rect = r;
        cmd.color = c;
        cmd.text = "x";
        return cmd;
    };
    DrawCmd clip;
    clip.kind = DrawCmd::Kind::PushClip;
    clip.rect = {0, 0, 100, 10};
    DrawCmd unclip;
    unclip.kind = DrawCmd::Kind::PopClip;
    DrawList list = {fill({0, 0, 100, 100}, black), fill({0, 0, 50, 100}, white),
                     // Across both halves: its worst spot is on the white one.
                     text({0, 40, 100, 20}, white),
                     // Half of black over white behind a grey text.
                     fill({60, 70, 40, 30}, {255, 255, 255, 128}), text({70, 80, 20, 10}, black),
                     // Scrolled out of its view: not shown.
                     clip, text({0, 50, 100, 10}, white), unclip};
    std::vector<testing::ShownText> shown = testing::ShownTexts(list);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NEAR(shown[0].contrast, 1, 1e-9);
    EXPECT_EQ(shown[1].behind, (Rgba8{128, 128, 128, 255}));
    EXPECT_NEAR(shown[1].contrast, testing::ContrastRatio(black, {128, 128, 128, 255}), 1e-9);
}

class Scenes : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fonts.ok()) GTEST_SKIP() << "the window's font (DejaVu Sans) is missing";
        d.Statics<GameAssets>().dir = QM_SOURCE_DIR "/assets";
        // A pupil's home as a school names it: the about window shows the whole path.
        d.Statics<AboutDetails>().logFile =
            "/home/year7.pupil42/.local/share/Quillmark/quillmark.log";
        InstallGame(d);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    void Resize(const Shape& s) {
        CanvasArea area = FitCanvasArea(static_cast<float>(s.w), static_cast<float>(s.h));
        CanvasScale scale = ComputeCanvasScale(area.width, area.height);
        d.screenSize = scale.size;
        pixelsPerUnit = fonts.pixelsPerUnit = scale.factor;
        projector = s.w == 1920 && s.h == 1080;
        d.Frame();  // the objects follow the screen's shape
    }
    void OpenMenu() {
        d.LoadSceneNow("MainMenu");
        d.Frame();
    }
    void StartLevel(int level) {
        QuizStatics& q = Quiz(d);
        q.isNetworking = false;
        q.currentLevel = level - 1;
        q.maxLives = 3;
        q.singlePlayerName = "Player_475";
        d.LoadSceneNow("QuizScene");
        d.Run(0.5);  // the question form has opened
    }
    GameObject& at(const std::string& path) {
        GameObject* o = d.Find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    // The layout's faults and the texts a class cannot read, on the screen as it is now.
    std::vector<std::string> FaultsNow() {
        std::vector<std::string> out;
        Faults(at("Canvas"), fonts, out);
        const DrawList list = fonts.Draw(d, pixelsPerUnit);
        for (std::string& s : Unreadable(list, projector)) out.push_back(std::move(s));
        NeedlessScrollbars(at("Canvas"), list, out);
        return out;
    }
    // The windows of the canvas: its children that carry a card.
    std::vector<GameObject*> Windows() {
        std::vector<GameObject*> out;
        for (auto& c : at("Canvas").children())
            if (c->Find("Card")) out.push_back(c.get());
        return out;
    }
    // Runs the body on every screen shape in both languages, the window resized to each.
    template <typename Body>
    void OnEveryScreen(Body body) {
        for (int32_t lang : {kEnglish, kArabic}) {
            SetLanguage(lang);
            for (const Shape& s : kShapes) {
                SCOPED_TRACE(std::string(s.name) + (lang ? " ar" : " en"));
                Resize(s);
                body();
            }
        }
    }
    void SetLanguage(int32_t lang) {
        d.settings().SetInt("first_start", 1);
        d.settings().SetInt("language", lang);
    }

    Fonts fonts;
    float pixelsPerUnit = 1;
    bool projector = false;  // sizes are checked on a 1920x1080 window
    std::filesystem::path root = testing::FreshDir("scenes");
    Device d{{.dataDir = (root / "data").string(), .seed = 1, .audio = {}, .platform = {}}};
};

// A device that runs on the wall clock sleeps while nothing is due: no component of a menu left
// alone may ask for every frame.
TEST_F(Scenes, AMenuLeftAloneHasNothingDueSoAHeadlessDeviceMaySleep) {
    OpenMenu();
    d.Run(3);  // past the first start's animations and timed steps
    EXPECT_EQ(d.NextWorkMicros(), INT64_MAX);
}

TEST_F(Scenes, EveryMenuWindowFitsEveryScreenShapeInBothLanguages) {
    OnEveryScreen([&] {
        d.settings().SetInt("last_level", 2);  // levels passed, open and locked
        OpenMenu();
        EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << "the main menu";
        for (GameObject* w : Windows()) {
            w->SetActive(true);
            d.Run(0.5);  // past an opening animation
            EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << w->name;
            w->SetActive(false);
        }
    });
}

TEST_F(Scenes, EveryQuestionOfEveryLevelFitsTheGameSceneInBothLanguages) {
    OnEveryScreen([&] {
        std::vector<LevelContent> levels = LoadLevels(d);
        ASSERT_EQ(levels.size(), 14u);
        StartLevel(1);
        EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << "a question";
        at("Canvas/GetReady").SetActive(true);
        EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << "a class game's first moment";
        at("Canvas/GetReady").SetActive(false);
        for (GameObject* w : Windows()) {
            w->SetActive(true);
            EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << w->name;
            w->SetActive(false);
        }
        // The question and answer labels with each question of the content, as the quiz
        // controller fills them: the question as it is, the answers shaped; on a projector
        // at the sizes a class reads.
        auto* gm = Network_GameManager::instance(d);
        std::vector<std::string> misfits;
        for (const LevelContent& l : levels)
            for (const Question_Data& q : l.questions) {
                auto check = [&](Text* label, const std::string& text) {
                    Rect r = label->gameObject().GetComponent<RectTransform>()->WorldRect();
                    int minPx = projector ? NeededPx(label->gameObject()) : 0;
                    if (std::string why =
                            fonts.Misfit(text, label->fontSize, label->bold, r, minPx);
                        !why.empty())
                        misfits.push_back("level " + std::to_string(l.level) + ": " + why);
                };
                check(gm->Question.get(), TextOrEmpty(q.question));
                for (const NullableText* a : {&q.answer1, &q.answer2, &q.answer3, &q.answer4})
                    if (!TextOrEmpty(*a).empty()) check(gm->Answer1.get(), TextOrEmpty(*a));
            }
        EXPECT_EQ(misfits, std::vector<std::string>{});
    });
}

// The class game's windows with what a game puts in them: the host's address and code, a full
// class with long and Arabic names, a join under way and a message.
TEST_F(Scenes, TheClassGameWindowsFilledByAGameFitAndReadInBothLanguages) {
    // Sixty, as a projector shows them at once; a name may be one long word, or carry marks.
    std::vector<Player_data> players;
    for (int32_t i = 0; i < 60; ++i)
        players.push_back({i + 1,
                           i % 4 == 0   ? "Alexandria_Beaumont" + std::to_string(i)
                           : i % 4 == 1 ? "\u0639\u0628\u062f \u0627\u0644\u0631\u062d\u0645\u0646"
                           : i % 4 == 2 ? "Sam"
                                        : "\u0141ukasz W\u00f3jcik-Brz\u0119czyszczykiewicz",
                           {}});
    players[2].name =
        "\u0641\u0627\u0637\u0650\u0645\u0629 "
        "\u0627\u0644\u0632\u0651\u064e\u0647\u0631\u0627\u0621";
    OnEveryScreen([&] {
        OpenMenu();
        UI_NetworkManager& ui = *UI_NetworkManager::instance(d);
        ui.SetServerIP("192.168.100.200");
        ui.SetJoinCode(MakeJoinCode("192.168.100.200", 5127, "WWWWWW"));
        ui.ShowGameInfo("Year 7 science, Mrs Haddad's class", "Mrs Haddad", 64);
        for (bool hosting : {true, false}) {
            ui.ShowWaitingWindow(hosting);
            ui.ShowPlayers(players);
            d.Run(0.5);
            auto& rows = ui.PlayersList.Players_DataPanel->gameObject().children();
            ASSERT_EQ(
                std::count_if(rows.begin(), rows.end(), [](auto& r) { return r->activeSelf(); }),
                60);
            EXPECT_EQ(FaultsNow(), std::vector<std::string>{})
                << (hosting ? "the host's" : "a student's") << " waiting window";
        }
        ui.Public_Server_WaitToStart->SetActive(false);

        ui.Text_Connecting->text = "Connecting to 192.168.100.200\u2026";
        ui.Window_Connecting->SetActive(true);
        d.Run(0.5);
        EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << "a join under way";
        ui.Window_Connecting->SetActive(false);

        ui.ShowMessage("The game is full.");
        d.Run(0.5);
        EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << "a message";
    });
}

// The turn's states and the end window with its lists filled, as a class sees them.
TEST_F(Scenes, AnAnswersRevealTheTimeOutAndTheResultsFitAndReadInBothLanguages) {
    OnEveryScreen([&] {
        StartLevel(1);
        auto* gm = Network_GameManager::instance(d);
        auto tile = [&](bool right) -> Button& {
            for (Text* label :
                 {gm->Answer1.get(), gm->Answer2.get(), gm->Answer3.get(), gm->Answer4.get()})
                if ((label->text == gm->correctAnswer) == right)
                    return *label->gameObject().parent()->GetComponent<Button>();
            throw std::runtime_error("no such answer");
        };
        // The host's answered count at its longest, over the question.
        GameObject& count = gm->AnsweredCount_UI->gameObject();
        count.AddComponent<ChangeLanguage>().Languages = {"100 of 100 answered", "أجاب 100 من 100"};
        count.GetComponent<ChangeLanguage>()->ChangeTheLanguage();
        count.SetActive(true);
        d.Frame();
        EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << "the answered count";
        count.SetActive(false);
        for (bool right : {false, true}) {
            ASSERT_TRUE(tile(right).Click());
            d.Frame();
            EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << "the chosen answer";
            d.Run(2.2);  // the turn's result
            ASSERT_TRUE(gm->Feedback_Banner->activeSelf());
            EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << (right ? "right" : "wrong");
            d.Run(2.5);  // the next question
        }
        for (int i = 0; i < 60 && !gm->Feedback_Banner->activeSelf(); ++i)
            d.Run(0.5);  // left to run out
        ASSERT_TRUE(gm->Feedback_Banner->activeSelf());
        EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << "a time-out";

        // A class game's end: ranks with a shared place, a wrong answer among the player's.
        gm->EndQuizWindow->SetActive(true);
        gm->PlayersScoresList->Data = {{"Player_475", 5, 5, 4, 1, 30},
                                       {"مريم", 5, 5, 3, 2, 10},
                                       {"Omar", 5, 4, 3, 1, 10},
                                       {"Lea", 5, 2, 0, 2, -20}};
        gm->PlayersScoresList->Add_Buttons();
        // The podium as the table ranks them: of the two tied on 10, the table's first is 2nd,
        // and both show the place they share.
        const char* podium[][3] = {
            {"First", "Player_475", "1"}, {"Second", "مريم", "2"}, {"Third", "Omar", "2"}};
        for (auto [step, name, place] : podium) {
            const std::string path = std::string("Canvas/EndQuizWindow/Card/Podium/") + step;
            ASSERT_TRUE(at(path).activeInHierarchy()) << step;
            EXPECT_EQ(at(path + "/Name").GetComponent<Text>()->text, name) << step;
            EXPECT_EQ(at(path + "/Block/Place").GetComponent<Text>()->text, place) << step;
        }
        gm->MyAnswersList->ClearButtons();
        gm->MyAnswersList->StudentData.Questions = std::make_shared<std::vector<Question_form>>(
            std::vector<Question_form>{{"Which of these is a fruit?", "Apple", "Carrot", -10},
                                       {"Is the Sun a star?", "Yes", "Yes", 10}});
        gm->MyAnswersList->Add_Buttons();
        d.Frame();
        EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << "the results";
        gm->EndQuizWindow->SetActive(false);

        // The host's players during a game, one of them with a dropped link.
        Lan(d).PlayersData = {{2, "Omar", {}}, {3, "\u0645\u0631\u064a\u0645", {}}};
        at("Canvas/PlayersWindow").SetActive(true);
        d.Frame();
        gm->ClassPlayers->SetAway(3, true);
        d.Frame();
        ASSERT_NE(d.Find("Canvas/PlayersWindow/Card/Table/Viewport/Content/3"), nullptr);
        EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << "the players";
    });
}

// The host's chart after an everyone-answers reveal, at its longest and with fewer answers: it
// fits and reads, and its columns run in the tiles' order A to D, from the right in Arabic.
TEST_F(Scenes, TheHostsAnswersChartFitsReadsAndRunsInTheTilesOrderOnEveryScreen) {
    OnEveryScreen([&] {
        StartLevel(1);
        auto* gm = Network_GameManager::instance(d);
        AnswersChart& chart = *gm->AnswersChart_UI;
        const std::string question =
            "Which of these planets has the longest day of all the planets that go round the Sun?";
        for (const std::vector<int32_t>& counts :
             {std::vector<int32_t>{100, 100, 100, 100}, {0, 1}, {7, 0, 23}}) {
            SCOPED_TRACE(std::to_string(counts.size()) + " answers");
            chart.Show(question, counts, 2, 100);
            d.Frame();
            EXPECT_EQ(FaultsNow(), std::vector<std::string>{});
            std::vector<float> x;
            for (size_t i = 1; i <= 4; ++i) {
                GameObject& bar =
                    at("Canvas/QuestionForm/AnswersChart/Bars/Bar" + std::to_string(i));
                EXPECT_EQ(bar.activeSelf(), i <= counts.size());
                if (!bar.activeSelf()) continue;
                const Rect r = bar.GetComponent<RectTransform>()->WorldRect();
                x.push_back(r.x + r.w / 2);
            }
            const bool arabic = d.settings().GetInt("language", 0) == kArabic;
            for (size_t i = 1; i < x.size(); ++i)
                EXPECT_EQ(x[i] < x[i - 1], arabic) << "column " << i + 1;
        }
        chart.Hide();
    });
}

// A class's results on a laptop's 1280x800: at least eight players' rows stand whole in the
// table's view before it needs scrolling.
TEST_F(Scenes, TheResultsShowAtLeastEightPlayersAt1280x800InBothLanguages) {
    for (int32_t lang : {kEnglish, kArabic}) {
        SCOPED_TRACE(lang ? "ar" : "en");
        SetLanguage(lang);
        Resize({"1280x800", 1280, 800});
        StartLevel(1);
        auto* gm = Network_GameManager::instance(d);
        gm->EndQuizWindow->SetActive(true);
        gm->PlayersScoresList->Data.clear();
        for (int i = 0; i < 12; ++i)
            gm->PlayersScoresList->Data.push_back(
                {"Player_" + std::to_string(100 + i), 25, 20, 12, 8, 120 - 10 * i});
        gm->PlayersScoresList->Add_Buttons();
        d.Frame();
        const std::string table = "Canvas/EndQuizWindow/Card/PlayersScores/Viewport";
        const Rect view = at(table).GetComponent<RectTransform>()->WorldRect();
        int whole = 0;
        for (auto& row : at(table + "/Content").children()) {
            if (!row->activeSelf()) continue;  // the template
            const Rect r = row->GetComponent<RectTransform>()->WorldRect();
            if (r.y >= view.y - kSlack && r.y + r.h <= view.y + view.h + kSlack) ++whole;
        }
        EXPECT_GE(whole, 8);
        EXPECT_EQ(FaultsNow(), std::vector<std::string>{});
    }
}

// A host who only hosts has no answers: its end window leaves that panel out and the results
// table takes its room, so more rows stand whole than where the host plays, and the window still
// lays out on every screen.
TEST_F(Scenes, AHostWhoOnlyHostsEndsWithoutAnswersAndMoreOfTheTable) {
    OnEveryScreen([&] {
        StartLevel(1);
        auto* gm = Network_GameManager::instance(d);
        std::vector<Players_Tabel> players;
        for (int i = 0; i < 40; ++i)
            players.push_back({"Player_" + std::to_string(100 + i), 25, 20, 12, 8, 400 - 10 * i});
        const std::string card = "Canvas/EndQuizWindow/Card/";
        auto wholeRows = [&] {
            const Rect view =
                at(card + "PlayersScores/Viewport").GetComponent<RectTransform>()->WorldRect();
            int whole = 0;
            for (auto& row : at(card + "PlayersScores/Viewport/Content").children()) {
                if (!row->activeSelf()) continue;  // the template
                const Rect r = row->GetComponent<RectTransform>()->WorldRect();
                if (r.y >= view.y - kSlack && r.y + r.h <= view.y + view.h + kSlack) ++whole;
            }
            return whole;
        };
        int rows[2] = {};
        for (bool teacherPlays : {true, false}) {
            SCOPED_TRACE(teacherPlays ? "the teacher plays" : "the teacher only hosts");
            Quiz(d).teacherPlays = teacherPlays;
            gm->Server_Client_Receive_EndQuiz(players);
            d.Frame();
            EXPECT_EQ(at(card + "MyAnswers").activeInHierarchy(), teacherPlays);
            EXPECT_TRUE(at(card + "Podium/First").activeInHierarchy());
            rows[teacherPlays ? 0 : 1] = wholeRows();
            EXPECT_EQ(FaultsNow(), std::vector<std::string>{});
            gm->EndQuizWindow->SetActive(false);
        }
        Quiz(d).teacherPlays = true;
        EXPECT_GT(rows[1], rows[0]);
    });
}

// A text too long for its place is drawn on one line at its own size and ends with an ellipsis:
// a player's name in the results and the players window, a question among the player's answers
// and a game's name over the lobby.
TEST_F(Scenes, TextsCutForRoomEndWithAnEllipsis) {
    const std::string longName = "Alexandria_Konstantinopoulou_Wetherington-Smythe";
    const std::string longQuestion =
        "Which of the planets of the solar system has the longest day, counted in Earth hours, "
        "and why does it turn so slowly?";
    auto drawnLines = [&](const GameObject& o) {
        std::vector<std::string> lines;
        for (const DrawCmd& c : fonts.Draw(d, pixelsPerUnit))
            if (c.kind == DrawCmd::Kind::Text && c.source == &o) lines.push_back(c.text);
        return lines;
    };
    auto expectCut = [&](const std::string& path) {
        const std::vector<std::string> lines = drawnLines(at(path));
        ASSERT_EQ(lines.size(), 1u) << path << ": one line";
        EXPECT_TRUE(lines[0].ends_with("\u2026")) << path << " draws \"" << lines[0] << "\"";
    };
    // The first row built in a list's content (the template stays hidden).
    auto firstRow = [&](const std::string& content) {
        for (auto& row : at(content).children())
            if (row->activeSelf()) return row->Path();
        throw std::runtime_error("no row in " + content);
    };
    for (const Shape& s : {Shape{"1280x800", 1280, 800}, Shape{"720x1280", 720, 1280}}) {
        for (int32_t lang : {kEnglish, kArabic}) {
            SCOPED_TRACE(std::string(s.name) + (lang ? " ar" : " en"));
            SetLanguage(lang);
            Resize(s);
            StartLevel(1);
            auto* gm = Network_GameManager::instance(d);
            gm->EndQuizWindow->SetActive(true);
            gm->PlayersScoresList->Data = {{longName, 25, 20, 12, 8, 40}};
            gm->PlayersScoresList->Add_Buttons();
            gm->MyAnswersList->ClearButtons();
            gm->MyAnswersList->StudentData.Questions = std::make_shared<std::vector<Question_form>>(
                std::vector<Question_form>{{longQuestion, "Venus", "Jupiter", -10}});
            gm->MyAnswersList->Add_Buttons();
            d.Frame();
            const std::string card = "Canvas/EndQuizWindow/Card/";
            expectCut(firstRow(card + "PlayersScores/Viewport/Content") + "/Name");
            expectCut(firstRow(card + "MyAnswers/Viewport/Content") + "/Question");
            expectCut(card + "Podium/First/Name");
            gm->EndQuizWindow->SetActive(false);

            Lan(d).PlayersData = {{2, longName, {}}};
            at("Canvas/PlayersWindow").SetActive(true);
            d.Frame();
            expectCut(firstRow("Canvas/PlayersWindow/Card/Table/Viewport/Content") + "/Name");
            at("Canvas/PlayersWindow").SetActive(false);

            OpenMenu();
            auto* ui = UI_NetworkManager::instance(d);
            ui->Public_Server_WaitToStart->SetActive(true);
            d.Frame();
            ui->Text_GameName->text = "Year 7 science, second term: " + longQuestion;
            d.Frame();
            expectCut(ui->Text_GameName->gameObject().Path());
        }
    }
}

// A join code typed on a phone stands whole in the join window's field, at the phone shapes of
// both languages.
TEST_F(Scenes, TheJoinCodeFieldShowsTheWholeCodeOnAPhone) {
    const std::vector<std::string> codes = {
        MakeJoinCode("192.168.100.200", 5127), MakeJoinCode("10.255.254.253", 65535),
        MakeJoinCode("172.16.0.1", 5127), MakeJoinCode("192.168.100.200", 5127, "WWWWWW"),
        MakeJoinCode("10.255.254.253", 65535, "MMMMMM")};
    for (const Shape& s : {Shape{"720x1280", 720, 1280}, Shape{"390x844", 390, 844},
                           Shape{"430x932", 430, 932}, Shape{"1280x800", 1280, 800}}) {
        for (int32_t lang : {kEnglish, kArabic}) {
            SCOPED_TRACE(std::string(s.name) + (lang ? " ar" : " en"));
            SetLanguage(lang);
            Resize(s);
            OpenMenu();
            at("Canvas/JoinWindow").SetActive(true);
            d.Run(0.5);
            GameObject& box = at("Canvas/JoinWindow/Card/Address");
            for (const std::string& code : codes) {
                ASSERT_FALSE(code.empty());
                box.GetComponent<InputField>()->SetText(code);
                d.Frame();
                const Rect field = box.GetComponent<RectTransform>()->WorldRect();
                std::vector<DrawCmd> drawn;
                for (const DrawCmd& c : fonts.Draw(d, pixelsPerUnit))
                    if (c.kind == DrawCmd::Kind::Text && c.source == &box) drawn.push_back(c);
                ASSERT_EQ(drawn.size(), 1u) << code;
                EXPECT_EQ(drawn[0].text, code);
                EXPECT_LE(drawn[0].rect.w, field.w * pixelsPerUnit) << code;
            }
            EXPECT_EQ(FaultsNow(), std::vector<std::string>{});
        }
    }
}

TEST_F(Scenes, TheTeachersScreensAndTheirWindowsFitEveryScreenShapeInBothLanguages) {
    const char* views[][3] = {
        {"Canvas/EditorScreen", "", ""},
        {"Canvas/EditorScreen", "Canvas/EditorScreen/QuestionForm", ""},
        {"Canvas/EditorScreen", "Canvas/EditorScreen/SaveChangesWindow", ""},
        {"Canvas/ReportsScreen", "Canvas/ReportsScreen/Report",
         "Canvas/ReportsScreen/Report/StudentAnswers"},
        {"Canvas/ReportsScreen", "Canvas/ReportsScreen/ExportWindow", ""},
    };
    OnEveryScreen([&] {
        OpenMenu();
        for (auto& v : views) {
            for (const char* p : v)
                if (*p) at(p).SetActive(true);
            d.Frame();
            EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << v[1];
            for (const char* p : v)
                if (*p) at(p).SetActive(false);
        }
        // A file chosen in the browser and changed since it was saved.
        at("Canvas/EditorScreen").SetActive(true);
        d.Frame();
        const std::string files = "Canvas/EditorScreen/Files/";
        at(files + "NewFileName").GetComponent<InputField>()->SetText("math");
        for (const std::string& p : {files + "Create", files + "Browser/Entries/Viewport/Content/1",
                                     std::string("Canvas/EditorScreen/Questions/NewQuestion")}) {
            ASSERT_TRUE(at(p).GetComponent<Button>()->Click()) << p;
            d.Frame();
        }
        const std::string form = "Canvas/EditorScreen/QuestionForm/Card/";
        for (const char* f : {"Question", "Answer1", "Answer2"})
            at(form + f).GetComponent<InputField>()->SetText(f);
        for (const char* b : {"Store", "Close"}) {
            ASSERT_TRUE(at(form + b).GetComponent<Button>()->Click()) << b;
            d.Frame();
        }
        EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << "a chosen file with changes";
        at("Canvas/EditorScreen").SetActive(false);

        // A report opened, by question, and one question's answers.
        at("Canvas/ReportsScreen").SetActive(true);
        at("CreateEditManager")
            .GetComponent<CreateEditManager>()
            ->LoadRepoartFile(QM_SOURCE_DIR "/tests/e2e/teacher_data/class_7b.rpt");
        d.Frame();
        const std::string report = "Canvas/ReportsScreen/Report/";
        for (const std::string& p :
             {report + "QuestionsTab", report + "Questions/Viewport/Content/0"}) {
            ASSERT_TRUE(at(p).GetComponent<Button>()->Click()) << p;
            d.Frame();
            EXPECT_EQ(FaultsNow(), std::vector<std::string>{}) << p;
        }
        EXPECT_TRUE(at(report + "QuestionAnswers").activeSelf());
        EXPECT_FALSE(at(report + "Students").activeSelf());
        ASSERT_TRUE(at(report + "StudentsTab").GetComponent<Button>()->Click());
        d.Frame();
        EXPECT_FALSE(at(report + "Questions").activeSelf());
        EXPECT_FALSE(at(report + "QuestionAnswers").activeSelf());
        at("Canvas/ReportsScreen").SetActive(false);
    });
}

// Every text shown in Arabic: the ones that change with the language hold their Arabic entry, and
// the others hold no Latin letters, apart from the names that stay as they are.
std::vector<std::string> EnglishLeft(GameObject& o, const std::set<std::string>& names) {
    std::vector<std::string> out;
    if (!Drawn(o)) return out;
    auto* t = o.GetComponent<Text>();
    if (t && !t->text.empty()) {
        auto* tr = o.GetComponent<ChangeLanguage>();
        bool latin = std::any_of(t->text.begin(), t->text.end(), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c));
        });
        if (tr ? tr->Languages.size() <= 1 || t->text != tr->Languages[1] ||
                     (latin && !ContainsArabic(t->text))
               : latin && !names.count(t->text))
            out.push_back(o.Path() + " \"" + t->text + "\"");
    }
    for (auto& c : o.children())
        for (auto& s : EnglishLeft(*c, names)) out.push_back(std::move(s));
    return out;
}

TEST_F(Scenes, ChoosingArabicChangesEveryShownTextAtOnceAndEveryWindowOpensInArabic) {
    SetLanguage(kEnglish);
    OpenMenu();
    // The game's name, the player's, and each language's own name on its button.
    const std::set<std::string> names = {
        "Quillmark", "English", at("Canvas/PlayerName").GetComponent<InputField>()->text()};
    at("Canvas/LanguagePanel").SetActive(true);
    ASSERT_TRUE(at("Canvas/LanguagePanel/Card/Arabic").GetComponent<Button>()->Click());
    EXPECT_EQ(EnglishLeft(at("Canvas"), names), std::vector<std::string>{})
        << "in the frame of the choice";
    d.Run(0.5);
    for (GameObject* w : Windows()) {
        w->SetActive(true);
        EXPECT_EQ(EnglishLeft(*w, names), std::vector<std::string>{}) << w->name;
        w->SetActive(false);
    }
    StartLevel(1);
    std::set<std::string> inGame = names;
    inGame.insert("Player_475");
    EXPECT_EQ(EnglishLeft(at("Canvas"), inGame), std::vector<std::string>{}) << "the game scene";
    for (GameObject* w : Windows()) {
        w->SetActive(true);
        EXPECT_EQ(EnglishLeft(*w, inGame), std::vector<std::string>{}) << w->name;
        w->SetActive(false);
    }
}

}  // namespace
}  // namespace qm
