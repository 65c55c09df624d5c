/*
 * Plays whole quiz games on a simulated device and checks what the player would see and hear. A
 * test builds a GameDevice from level texts, usually starts a level through the fixture, then
 * answers by tile, clicks buttons or presses keys. It moves time on with Run and Frame, and
 * afterwards reads the scene objects, the controller's fields, the stored settings and the audio
 * state. Time passes only in those calls, so their order and the sums of their durations decide
 * what has happened by each check. Tiles are numbered from 1, and answers may land on any of them,
 * so tests look an answer up by its text before choosing it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "editor/buttons_list.h"
#include "questions/questions_list.h"
#include "support/game_fixture.h"

namespace qm {
namespace {

using testing::Content;
using testing::GameDevice;

// One frame as the timing sums below count it. Running to a deadline less kFrame stops one frame
// early, so the next Frame() lands on the deadline and a test can check both sides of it.
constexpr double kFrame = 1.0 / 60;

// Searches the whole play history, so the time bound is what keeps an earlier play of the same
// clip from counting. The bound is inclusive: a clip that starts exactly at `since` is a match.
bool Played(Device& d, const std::string& clip, double since) {
    for (auto& h : d.audio().history())
        if (h.clip == clip && h.time >= since) return true;
    return false;
}

TEST(QuestionTurn, ARightAnswerLocksAtOnceScoresAndRevealsTwoSecondsLaterAndEndsTheLevelTwoAfter) {
    // Each string is one level and each line in it one question: the text, the right answer, up to
    // three wrong ones that may be empty, and a number. That number is both the seconds of the
    // countdown and the points won or lost, so 10 here gives "Right! +10" below.
    GameDevice g({{"How much is 2 + 2?|4|3|5|6|10\n"}});
    // The arguments are the level, counted from 1, and the lives to start with.
    g.StartLevel(1, 3);
    EXPECT_EQ(g.text("Canvas/QuestionForm/Question"), "How much is 2 + 2?");
    EXPECT_EQ(g.text("Canvas/TopBar/ProgressBox/Progress"), "1/1");
    EXPECT_EQ(g.text("Canvas/TopBar/PlayerName"), "Sam");
    EXPECT_FALSE(g.at("Canvas/SubmitAnswer").activeSelf());

    int right = g.PositionOf("4");
    // A position of 0 means the text is on no tile, so the test stops here instead of answering a
    // tile that does not exist.
    ASSERT_GE(right, 1);
    double t = g.device().Time();
    g.Answer(right);
    EXPECT_TRUE(g.at("Canvas/SubmitAnswer").activeSelf()) << "locked at the answer";
    EXPECT_EQ(g.background(right), g.gm().SelectedAnswerColor);
    EXPECT_FALSE(g.gm().Active_timer);

    // Stops one frame before the reveal: the answer is locked and coloured as chosen, but the
    // score must not have moved yet.
    g.device().Run(2 - kFrame);
    EXPECT_EQ(g.gm().currentScore, 0);
    g.device().Frame();
    EXPECT_EQ(g.text("Canvas/TopBar/ScoreBox/Score"), "10");
    EXPECT_EQ(g.text("Canvas/TopBar/RightAnswersBox/RightAnswers"), "1");
    EXPECT_EQ(g.background(right), g.gm().CorrectAnswerColor);
    EXPECT_EQ(g.text("Canvas/Feedback/Text"), "Right! +10") << "the outcome in words as well";
    EXPECT_EQ(g.text("Canvas/Answers/Answer" + std::to_string(right) + "Button/Mark"), "\u2713");
    g.device().Frame();  // a sound object starts playing in the frame after it is made
    EXPECT_TRUE(Played(g.device(), "the_right_answer", t + 2));
    EXPECT_TRUE(Played(g.device(), "right_answer", t + 2));

    // The clock stands at 2 s plus the one frame run for the sounds. Adding 2 s less two frames
    // gives 4 s less one frame, the last moment at which the window must still be closed.
    g.device().Run(2 - 2 * kFrame);
    EXPECT_FALSE(g.at("Canvas/NextLevelWindow").activeSelf());
    g.device().Frame();
    EXPECT_TRUE(g.at("Canvas/NextLevelWindow").activeSelf()) << "passed 4 s after the last answer";
    ASSERT_EQ(g.gm().ClientQuestionsSaved.Questions->size(), 1u);
    EXPECT_EQ(g.gm().ClientQuestionsSaved.Questions->at(0),
              (Question_form{"How much is 2 + 2?", "4", "4", 10}));
    EXPECT_FALSE(std::filesystem::exists(g.dataDir() / "file.db"))
        << "a level's bank is not the working bank and is not saved";
}

TEST(QuestionTurn, AWrongAnswerRevealsBothColoursWithoutTheRightAnswerSoundAndCostsALife) {
    GameDevice g({{"Capital of France?|Paris|Rome|Madrid|Berlin|10\nSecond?|yes|no|||10\n"}});
    g.StartLevel(1, 3);
    // Gives the player 10 points first. The score stops at zero, so a loss taken from 0 would
    // leave 0 and prove nothing; here 10 - 10 = 0 is a visible change.
    g.gm().UpdateScoreUI(10);
    // Takes tile 2 if the right answer is on tile 1, and tile 1 otherwise. Both hold a text here
    // because the question has four answers.
    int right = g.PositionOf("Paris"), wrong = right == 1 ? 2 : 1;
    double t = g.device().Time();
    g.Answer(wrong);
    // The extra frame past the reveal lets its sound object start playing, so that the history
    // already holds the clip when it is searched.
    g.device().Run(2 + kFrame);
    EXPECT_EQ(g.gm().currentScore, 0);
    EXPECT_EQ(g.background(wrong), g.gm().WrongAnswerColor);
    EXPECT_EQ(g.background(right), g.gm().CorrectAnswerColor);
    EXPECT_EQ(g.text("Canvas/Feedback/Text"), "Wrong \u221210");
    EXPECT_EQ(g.text("Canvas/Answers/Answer" + std::to_string(wrong) + "Button/Mark"), "\u2717");
    // Searched from before the answer, not from the reveal, so the clip must be absent from the
    // whole turn.
    EXPECT_FALSE(Played(g.device(), "the_right_answer", t));
    EXPECT_TRUE(Played(g.device(), "wrong_answer", t + 2));
    EXPECT_EQ(g.text("Canvas/TopBar/LivesBox/Lives"), "2");
    // With the 2 s and one frame already run this makes exactly 4 s, when the next question
    // replaces this one. Lives were read before it, and the reset of tiles, marks and feedback is
    // read after it.
    g.device().Run(2 - kFrame);
    EXPECT_EQ(g.text("Canvas/TopBar/ProgressBox/Progress"), "2/2");
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(g.background(i), g.gm().currentNormalColors[i - 1])
            << "reset at the next question";
    EXPECT_FALSE(g.at("Canvas/Feedback").activeSelf());
    EXPECT_FALSE(
        g.at("Canvas/Answers/Answer" + std::to_string(wrong) + "Button/Mark").activeSelf());
}

// Told apart without colour: a letter on each tile; and by colour, four tiles unlike each other
// and unlike the chosen, right and wrong colours, each one's text readable on it.
TEST(QuestionTurn, EachAnswerTileHasItsOwnLetterAndColourApartFromTheMarkingColours) {
    GameDevice g({{"Capital of France?|Paris|Rome|Madrid|Berlin|10\n"}});
    g.StartLevel(1, 3);
    // Relative luminance as WCAG defines it: each sRGB channel is made linear first, then
    // weighted, because equal steps in stored colour values are not equal steps in light.
    auto luminance = [](Color c) {
        auto lin = [](float v) {
            return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
    };
    // The WCAG contrast ratio, from 1 for equal colours to 21 for black and white: (1 + 0.05) / (0
    // + 0.05). Taking max and min makes the order of the arguments irrelevant. The 4.5 asked for
    // below is that standard's AA minimum for normal text.
    auto contrast = [&](Color a, Color b) {
        float x = luminance(a), y = luminance(b);
        return (std::max(x, y) + 0.05f) / (std::min(x, y) + 0.05f);
    };
    // Starts with the three marking colours and gains each tile once it is checked, so every pair
    // is compared once: tile 1 against three colours, tile 4 against six.
    std::vector<Color> seen{g.gm().SelectedAnswerColor, g.gm().CorrectAnswerColor,
                            g.gm().WrongAnswerColor};
    for (int i = 1; i <= 4; ++i) {
        const std::string button = "Canvas/Answers/Answer" + std::to_string(i) + "Button";
        EXPECT_EQ(g.text(button + "/Badge/Letter"), std::string(1, static_cast<char>('A' + i - 1)));
        Color tile = g.background(i);
        EXPECT_EQ(tile, g.gm().currentNormalColors[i - 1]);
        // The distance is the sum of the three channel differences. Two colours 0.04 apart in each
        // channel come to 0.12 and fail; 0.1 apart in two channels gives 0.2 and passes.
        for (Color other : seen)
            EXPECT_GT(std::abs(tile.r - other.r) + std::abs(tile.g - other.g) +
                          std::abs(tile.b - other.b),
                      0.15f)
                << "tile " << i << " looks like another tile or a marking colour";
        seen.push_back(tile);
        EXPECT_GE(contrast(g.at(button + "/Text").GetComponent<Text>()->color, tile), 4.5f) << i;
        // The letter lies on its badge, so its contrast is measured against the badge's colour and
        // not the tile's.
        EXPECT_GE(contrast(g.at(button + "/Badge/Letter").GetComponent<Text>()->color,
                           g.at(button + "/Badge").GetComponent<Image>()->color),
                  4.5f);
    }
}

TEST(QuestionTurn, ACountdownOfThreeTicksOncePerSecondAndTimesOutAtTheThirdTick) {
    GameDevice g({{"Quick?|a|b|c|d|3\nNext?|a|b|c|d|3\n"}});
    g.StartLevel(1, 3);
    const std::string counter = "Canvas/QuestionForm/Counter";
    EXPECT_EQ(g.text(counter), "3");
    EXPECT_EQ(g.at("Canvas/QuestionForm/CounterSlider").GetComponent<Slider>()->value(), 3);
    // Holds the starting "3" already, while `at` gets a time only when the text changes. Four
    // texts therefore go with three times, and at[0] is the moment "2" appeared.
    std::vector<std::string> shown{g.text(counter)};
    std::vector<double> at;
    double start = g.device().Time();
    // Samples after each single frame, so no value of the counter can be skipped. The loop ends at
    // 3.5 s, after the time-out at about 3 s but before its outcome is revealed.
    while (g.device().Time() < start + 3.5) {
        g.device().Frame();
        if (g.text(counter) != shown.back()) {
            shown.push_back(g.text(counter));
            at.push_back(g.device().Time() - start);
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1", "0"}));
    ASSERT_EQ(at.size(), 3u);
    EXPECT_NEAR(at[0], 1, 2 * kFrame);
    EXPECT_NEAR(at[1], 2, 2 * kFrame);
    EXPECT_NEAR(at[2], 3, 2 * kFrame);
    EXPECT_TRUE(g.at("Canvas/SubmitAnswer").activeSelf());
    EXPECT_EQ(g.text("Canvas/TopBar/LivesBox/Lives"), "2") << "a time-out costs a life at once";
    // Brings the clock to about 5.5 s, some 2.5 s after the time-out: the outcome is on show and
    // the second question has not yet replaced it.
    g.device().Run(2);
    EXPECT_EQ(g.background(g.PositionOf("a")), g.gm().CorrectAnswerColor);
    EXPECT_EQ(g.text("Canvas/Feedback/Text"), "Time's up!");
    EXPECT_TRUE(g.gm().ClientQuestionsSaved.Questions->empty()) << "a time-out records nothing";
}

TEST(QuestionTurn, TimeZeroShowsZeroHidesTheSliderAndWaits) {
    GameDevice g({{"Think?|a|b|c|d|0\n"}});
    g.StartLevel(1, 3);
    EXPECT_EQ(g.text("Canvas/QuestionForm/Counter"), "0");
    EXPECT_FALSE(g.at("Canvas/QuestionForm/CounterSlider").activeSelf());
    EXPECT_FALSE(g.gm().Active_timer);
    // Far longer than the other countdowns here, so a timer left running by mistake would have
    // closed the question by now.
    g.device().Run(30);
    EXPECT_FALSE(g.at("Canvas/SubmitAnswer").activeSelf()) << "still open";
}

TEST(QuestionTurn, TwoAnswersDisableTheOtherButtonsAndTheRightOneIsFoundAmongTheShown) {
    // The seed varies how the answers are placed. Whatever the order, the two texts must fill
    // tiles 1 and 2, and the number of the right answer must point to one of them and never to a
    // disabled tile.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        GameDevice g({{"Is water wet?|yes|no|||10\n"}}, seed);
        g.StartLevel(1, 3);
        auto button = [&](int i) {
            return g.at("Canvas/Answers/Answer" + std::to_string(i) + "Button")
                .GetComponent<Button>();
        };
        EXPECT_TRUE(button(1)->interactable);
        EXPECT_TRUE(button(2)->interactable);
        EXPECT_FALSE(button(3)->interactable);
        EXPECT_FALSE(button(4)->interactable);
        int n = g.gm().correctAnswerNumber;
        ASSERT_TRUE(n == 1 || n == 2);
        EXPECT_EQ(g.gm().AnswerLabel(n)->text, "yes");
    }
}

TEST(QuestionTurn, AnEmptyThirdAnswerWithAFourthShowsTheFourthInThirdPlace) {
    GameDevice g({{"Odd?|right|wrong||other|10\n"}});
    g.StartLevel(1, 3);
    // The empty answer is dropped, not kept as a gap: "right", "wrong" and "other" make three
    // words on tiles 1 to 3, and tile 4 is left disabled. Where among the three "other" lands is
    // not fixed, so only its presence is checked.
    ASSERT_EQ(g.gm().words.size(), 3u);
    EXPECT_NE(g.PositionOf("other"), 0);
    EXPECT_FALSE(g.at("Canvas/Answers/Answer4Button").GetComponent<Button>()->interactable);
}

// The keys 1-4 and A-D answer as a press on the tile of that letter would, and only where a press
// would reach it.
TEST(QuestionTurn, AnAnswerKeyAnswersItsTileOnlyWhereAPressWouldReachIt) {
    const Key keys[4] = {Key::Answer1, Key::Answer2, Key::Answer3, Key::Answer4};
    struct Case {
        const char* what;
        const char* questions;
        int32_t language;
        int key;          // 1 to 4
        bool backWindow;  // the back window open over the tiles
        int answered;     // the position answered, 0 for none
    } cases[] = {
        {"first tile", "Q?|a|b|c|d|10\n", 0, 1, false, 1},
        {"second tile", "Q?|a|b|c|d|10\n", 0, 2, false, 2},
        {"third tile", "Q?|a|b|c|d|10\n", 0, 3, false, 3},
        {"fourth tile", "Q?|a|b|c|d|10\n", 0, 4, false, 4},
        {"mirrored tiles keep their letters", "Q?|a|b|c|d|10\n", 1, 1, false, 1},
        {"a tile without an answer", "Q?|yes|no|||10\n", 0, 3, false, 0},
        {"the back window in the way", "Q?|a|b|c|d|10\n", 0, 2, true, 0},
    };
    // Each case gets a device of its own, since one recorded answer or one lock would spoil the
    // next case. The language is stored before StartLevel because the level takes its layout from
    // the setting when it starts.
    for (const Case& c : cases) {
        GameDevice g({{c.questions}});
        g.device().settings().SetInt("first_start", 1);
        g.device().settings().SetInt("language", c.language);
        g.StartLevel(1, 3);
        if (c.language == 1) {
            auto x = [&](int i) {
                return g.at("Canvas/Answers/Answer" + std::to_string(i) + "Button")
                    .GetComponent<RectTransform>()
                    ->WorldRect()
                    .x;
            };
            // Proves the layout really is mirrored, with tile 1 to the right of tile 2. Without
            // this the Arabic case could pass while testing the same layout as the first one.
            ASSERT_GT(x(1), x(2)) << "the Arabic tiles are mirrored";
        }
        if (c.backWindow) g.at("Canvas/BackToMainMenuWindow").SetActive(true);
        // A press only takes effect in the next Frame(). This key is the case's own; the later
        // one, keys[c.key % 4], is its neighbour and always a different key: 1 gives index 1,
        // Answer2, and 4 wraps to index 0, Answer1.
        g.device().input().Press(keys[c.key - 1]);
        g.device().Frame();
        const size_t recorded = g.gm().ClientQuestionsSaved.Questions->size();
        // Where no press could reach the tile, nothing may be recorded and the question must stay
        // open, so the checks on a chosen tile do not apply.
        if (c.answered == 0) {
            EXPECT_EQ(recorded, 0u) << c.what;
            EXPECT_FALSE(g.at("Canvas/SubmitAnswer").activeSelf()) << c.what;
            continue;
        }
        ASSERT_EQ(recorded, 1u) << c.what;
        // Tiles count from 1 and `words` from 0, so tile 3 holds words[2]. Number, recorded text
        // and colour are checked separately because they could disagree.
        EXPECT_EQ(g.gm().myAnswerNumber, c.answered) << c.what;
        EXPECT_EQ(g.gm().ClientQuestionsSaved.Questions->at(0).myAnswer,
                  g.gm().words[c.answered - 1])
            << c.what;
        EXPECT_EQ(g.background(c.answered), g.gm().SelectedAnswerColor) << c.what;
        // Locked now: another key changes nothing.
        g.device().input().Press(keys[c.key % 4]);
        g.device().Frame();
        EXPECT_EQ(g.gm().ClientQuestionsSaved.Questions->size(), 1u) << c.what << ", locked";
    }
}

TEST(Score, NeverFallsBelowZero) {
    // The sum is floored at zero: 5 - 10 gives 0, not -5. A gain from 0 still counts in full, so
    // no hidden debt is carried over.
    struct Case {
        int32_t before, change, after;
    } cases[] = {{0, -10, 0}, {10, -10, 0}, {20, 10, 30}, {5, -10, 0}, {0, 10, 10}};
    GameDevice g({{"Q?|a|b|c|d|10\n"}});
    g.StartLevel(1, 3);
    for (auto c : cases) {
        // Sets the field without touching the label. UpdateScoreUI must then bring both the field
        // and the shown text to the new value.
        g.gm().currentScore = c.before;
        g.gm().UpdateScoreUI(c.change);
        EXPECT_EQ(g.gm().currentScore, c.after) << c.before << " + " << c.change;
        EXPECT_EQ(g.text("Canvas/TopBar/ScoreBox/Score"), std::to_string(c.after));
    }
}

TEST(Buttons, MuteTwicePausesAndResumesAllAudioAndSwapsTheIcon) {
    GameDevice g({{"Q?|a|b|c|d|10\n"}});
    g.StartLevel(1, 3);
    auto* icon = g.at("Canvas/TopBar/MuteButton").GetComponent<RawImage>();
    auto* button = g.at("Canvas/TopBar/MuteButton").GetComponent<Button>();
    button->Click();
    EXPECT_TRUE(g.device().audio().paused());
    // The icon names go with the state after the click: "IconMuteOff" is shown while the audio is
    // paused and "IconMuteOn" while it plays.
    EXPECT_EQ(icon->texture->name, "IconMuteOff");
    button->Click();
    EXPECT_FALSE(g.device().audio().paused());
    EXPECT_EQ(icon->texture->name, "IconMuteOn");
}

// Mute is remembered: a new game, the main menu and a new run start as the player left it.
TEST(Buttons, MuteIsStoredAndAppliedWhenAGameOrTheMenuStarts) {
    GameDevice g({{"Q?|a|b|c|d|10\n"}});
    g.StartLevel(1, 3);
    // These look the button up again at each call because scenes are loaded in between, and a
    // pointer kept from an earlier scene must not be used.
    auto mute = [&] { g.at("Canvas/TopBar/MuteButton").GetComponent<Button>()->Click(); };
    auto icon = [&] {
        return g.at("Canvas/TopBar/MuteButton").GetComponent<RawImage>()->texture->name;
    };
    mute();
    EXPECT_EQ(g.device().settings().GetInt(kSoundMutedSetting), 1);
    // Undoes the pause on the audio alone and leaves the stored setting at 1. A pause seen after
    // the next scene load can then only come from that setting.
    g.device().audio().SetPaused(false);  // as a new run starts
    g.device().LoadSceneNow("MainMenu");
    g.device().Frame();
    EXPECT_TRUE(g.device().audio().paused()) << "the menu starts muted";
    g.device().audio().SetPaused(false);
    g.StartLevel(1, 3);
    EXPECT_TRUE(g.device().audio().paused()) << "the game starts muted";
    EXPECT_EQ(icon(), "IconMuteOff");
    mute();
    EXPECT_EQ(g.device().settings().GetInt(kSoundMutedSetting), 0);
    g.StartLevel(1, 3);
    EXPECT_FALSE(g.device().audio().paused());
    EXPECT_EQ(icon(), "IconMuteOn");
}

// The stored volume holds in the menu and in a game; never set, it is full.
TEST(Buttons, TheStoredSoundVolumeIsAppliedWhenAGameOrTheMenuStarts) {
    GameDevice g({{"Q?|a|b|c|d|10\n"}});
    g.StartLevel(1, 3);
    EXPECT_FLOAT_EQ(g.device().audio().masterVolume(), 1);
    g.device().settings().SetFloat(kSoundVolumeSetting, 0.3f);
    // Storing a volume is separate from applying it. The audio is put at full so that 0.3 can only
    // be reached by the menu reading the setting; the same is done again before the game, so the
    // menu's work cannot pass for the game's.
    g.device().audio().SetMasterVolume(1);  // as a new run starts
    g.device().LoadSceneNow("MainMenu");
    g.device().Frame();
    EXPECT_FLOAT_EQ(g.device().audio().masterVolume(), 0.3f) << "the menu";
    g.device().audio().SetMasterVolume(1);
    g.StartLevel(1, 3);
    EXPECT_FLOAT_EQ(g.device().audio().masterVolume(), 0.3f) << "the game";
}

TEST(Buttons, TheBackKeyTogglesTheBackWindowAndItsButtonGoesToTheMainMenu) {
    GameDevice g({{"Q?|a|b|c|d|10\n"}});
    g.StartLevel(1, 3);
    auto& window = g.at("Canvas/BackToMainMenuWindow");
    g.device().input().Press(Key::Escape);
    g.device().Frame();
    EXPECT_TRUE(window.activeSelf());
    g.device().input().Press(Key::Escape);
    g.device().Frame();
    EXPECT_FALSE(window.activeSelf());
    // The third press opens the window again after the second closed it, so that its Yes button is
    // clicked while on show. The scene change is read one frame after the click.
    g.device().input().Press(Key::Escape);
    g.device().Frame();
    g.at("Canvas/BackToMainMenuWindow/Card/Yes").GetComponent<Button>()->Click();
    g.device().Frame();
    EXPECT_EQ(g.device().activeScene(), "MainMenu");
}

TEST(Progress, ShowsTheLevelsCountOverTheCurrentQuestion) {
    GameDevice g({{"A?|a|b|c|d|10\nB?|a|b|c|d|10\nC?|a|b|c|d|10\n"}});
    // A left-over value that StartLevel must overwrite with the level's own size, 3; otherwise the
    // progress would begin with 25.
    Quiz(g.device()).MaxQuestionsCount = 25;  // what the level button showed is replaced
    g.StartLevel(1, 3);
    EXPECT_EQ(Quiz(g.device()).MaxQuestionsCount, 3);
    // The level's size comes first and the current question second, so moving on changes "3/1" to
    // "3/2".
    EXPECT_EQ(g.text("Canvas/TopBar/ProgressBox/Progress"), "3/1");
    g.Answer(g.PositionOf("a"));
    g.device().Run(4);
    EXPECT_EQ(g.text("Canvas/TopBar/ProgressBox/Progress"), "3/2");
}

TEST(SendMode, AQuestionListConnectedToTheControllerShowsTheQuestionItSends) {
    GameDevice g({{"A?|a|b|c|d|10\n"}});
    g.StartLevel(1, 3);
    auto& list = g.device().CreateObject("Sender").AddComponent<ButtonsList>();
    // The receiver's method is named by a string, so the compiler does not check it: renaming the
    // method means changing this text too, letter for letter.
    list.onSendQuestion.AddDynamicCall(g.gm(), "Send_Question_To_Cients");
    list.ModeSendQuestion = true;
    // The fields follow the order of a question line: text, right answer, three wrong answers,
    // number. The right answer must come first, as the controller's correctAnswer shows below.
    list.OnButtonClick({"Q1", "A1", "B", "C", "D", 20}, 0);
    EXPECT_EQ(g.gm().ServerSentQuestion, "Q1");
    EXPECT_EQ(g.gm().correctAnswer, "A1");
    auto shown = g.gm().words;
    // Sorted on both sides because the tiles' order is not fixed; only the set of answers matters.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"A1", "B", "C", "D"}));
}

// Shaping drops vowel marks, so these three would all read "كتب": each must be drawn as typed,
// marked where it was chosen, and only the right one may score.
TEST(Arabic, AnswersThatDifferOnlyInTheirMarksAreDrawnAsTypedAndOnlyTheRightOneScores) {
    const std::vector<std::string> answers = {"كُتِبَ", "كَتَبَ", "كَتَّبَ"};
    // One new game for each choice. answers[0] is the right one, so only pick 0 may score. The
    // other two picks differ from it in nothing but marks, and would be taken for it if marks were
    // lost in a comparison.
    for (size_t pick = 0; pick < answers.size(); ++pick) {
        SCOPED_TRACE(answers[pick]);
        GameDevice g({{"الفعل المبني للمجهول؟|" + answers[0] + "|" + answers[1] + "|" + answers[2] +
                       "||10\n"}});
        g.StartLevel(1, 3);
        std::vector<std::string> drawn;
        for (int i = 1; i <= 3; ++i) drawn.push_back(g.gm().AnswerLabel(i)->text);
        std::sort(drawn.begin(), drawn.end());
        std::vector<std::string> typed = answers;
        std::sort(typed.begin(), typed.end());
        EXPECT_EQ(drawn, typed);
        const int at = g.PositionOf(answers[pick]);
        ASSERT_NE(at, 0);
        g.Answer(at);
        // Checks both directions: the chosen tile has the chosen colour, and the two others do
        // not. Marking by a text without its marks could colour several tiles at once.
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(g.background(i) == g.gm().SelectedAnswerColor, i == at) << "tile " << i;
        // Three seconds lie between the reveal at 2 s and the end of the turn at 4 s, so the
        // answer has been counted and its question is still the current one.
        g.device().Run(3);
        EXPECT_EQ(g.gm().currentRightAnswersCount, pick == 0 ? 1 : 0);
        EXPECT_EQ(g.gm().correctAnswerNumber == at, pick == 0);
    }
}

TEST(Arabic, AChosenArabicOrMixedAnswerIsMarkedOnItsLabel) {
    GameDevice g(
        {{"ما عاصمة مصر؟|القاهرة|الإسكندرية|أسوان|الجيزة|10\n"
          "Which is the DNA molecule?|الحمض النووي DNA|البروتين ATP|السكر|الماء|10\n"}});
    g.StartLevel(1, 3);
    // The right answer is read from the controller in each round, so the order in which the two
    // questions are drawn does not matter. The two waits of 2 s lead to the reveal and then to the
    // next question.
    for (int question = 0; question < 2; ++question) {
        const std::string& rightText = g.gm().correctAnswer;
        int right = g.gm().correctAnswerNumber;
        EXPECT_EQ(g.gm().AnswerLabel(right)->text, rightText) << "labels hold the text as typed";
        g.Answer(right);
        EXPECT_EQ(g.background(right), g.gm().SelectedAnswerColor);
        g.device().Run(2);
        EXPECT_EQ(g.gm().currentRightAnswersCount, question + 1);
        g.device().Run(2);
    }
}

TEST(Levels, NoQuestionRepeatsAndTheGameLastsTheLevelsSize) {
    std::string level;
    for (int i = 0; i < 10; ++i) level += "Q" + std::to_string(i) + "?|a|b|c|d|10\n";
    GameDevice g({{level}});
    g.StartLevel(1, 3);
    std::set<std::string> seen;
    for (int i = 0; i < 10; ++i) {
        // A set ignores duplicates, so ten draws give ten entries only if no question came twice.
        // The 4 s in each round carry the game past the reveal to the next question, or to the
        // passed window after the last.
        seen.insert(g.gm().currentQuestion);
        g.Answer(g.PositionOf("a"));
        g.device().Run(4);
    }
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(g.gm().currentCount, 10);
    EXPECT_TRUE(g.at("Canvas/NextLevelWindow").activeSelf());
    EXPECT_TRUE(QuestionsList::instance(g.device())->QuestionDataData->empty());
}

TEST(Levels, TheFourthWrongAnswerAtThreeLivesFailsTheLevelFourSecondsAfterTheLoss) {
    std::string level;
    // Six questions are more than the four answers given, so the level cannot end by running out
    // of questions and only the lost lives can end it.
    for (int i = 0; i < 6; ++i) level += "Q" + std::to_string(i) + "?|a|b|c|d|10\n";
    GameDevice g({{level}});
    g.StartLevel(1, 3);
    // Lives go 3, 2, 1, 0 over three wrong answers, and the question count goes from 1 to 4. Zero
    // lives is still a playable state; the loss after it is the fatal one.
    for (int wrongs = 1; wrongs <= 3; ++wrongs) {
        g.Answer(g.PositionOf("b"));
        g.device().Run(4);
    }
    EXPECT_EQ(g.text("Canvas/TopBar/LivesBox/Lives"), "0");
    EXPECT_EQ(g.gm().currentCount, 4) << "the level goes on after three lost lives";
    g.Answer(g.PositionOf("b"));
    g.device().Run(2);  // the fatal loss
    EXPECT_FALSE(g.gm().Active_timer);
    // Counted from the fatal loss, which comes 2 s after the answer, so the failed window opens 6
    // s after the answer itself.
    g.device().Run(4 - kFrame);
    EXPECT_FALSE(g.at("Canvas/WindowFailed").activeSelf());
    g.device().Frame();
    EXPECT_TRUE(g.at("Canvas/WindowFailed").activeSelf());
    EXPECT_FALSE(g.at("Canvas/SubmitAnswer").activeSelf());
    g.device().Run(10);
    EXPECT_EQ(g.gm().currentCount, 4) << "no further question";
    EXPECT_FALSE(g.at("Canvas/NextLevelWindow").activeSelf());
}

// A level waits for its player behind the menu, to the second; a class game's menu says it
// cannot wait, and a level's does not.
TEST(Levels, TheMenuStopsTheCountdownUntilItClosesAndOnlyAClassGameSaysItGoesOn) {
    GameDevice g({{"Q?|a|b|c|d|5\n"}});
    g.StartLevel(1, 3);
    const std::string counter = "Canvas/QuestionForm/Counter";
    // One tick has passed, from 5 to 4, and half of the next second is used up. That half must
    // survive the menu.
    g.device().Run(1.5);
    EXPECT_EQ(g.text(counter), "4");
    EXPECT_FALSE(g.at("Canvas/BackToMainMenuWindow/Card/NoPause").activeSelf());
    g.device().input().Press(Key::Escape);
    g.device().Frame();
    // Ten seconds are more than the whole countdown of 5, so a timer still running would change
    // the counter and cost a life.
    g.device().Run(10);
    EXPECT_EQ(g.text(counter), "4") << "no time passes behind the menu";
    EXPECT_EQ(g.text("Canvas/TopBar/LivesBox/Lives"), "3");
    g.at("Canvas/BackToMainMenuWindow/Card/No").GetComponent<Button>()->Click();
    // About 0.5 s was used before the menu, so 0.4 s more makes 0.9 and the counter stays at 4,
    // while the next 0.2 s makes 1.1 and it falls to 3. Had the second started afresh on closing,
    // only 0.6 s would have passed and it would still show 4.
    g.device().Run(0.4);
    EXPECT_EQ(g.text(counter), "4") << "the second under way when it opened goes on where it was";
    EXPECT_NE(g.at(counter).GetComponent<Text>()->color, g.gm().UrgentCounterColor);
    g.device().Run(0.2);
    EXPECT_EQ(g.text(counter), "3");
    EXPECT_EQ(g.at(counter).GetComponent<Text>()->color, g.gm().UrgentCounterColor)
        << "the last three seconds are urgent";
}

TEST(Levels, AfterTheLastLevelThePassedWindowOffersNoNextLevel) {
    // The only level is also the last one, so passing it must hide the next-level button and leave
    // the main menu as the way out.
    GameDevice g({{"A?|a|b|||10\n"}});
    g.StartLevel(1, 3);
    g.Answer(g.PositionOf("a"));
    g.device().Run(4);
    ASSERT_TRUE(g.at("Canvas/NextLevelWindow").activeSelf());
    EXPECT_FALSE(g.at("Canvas/NextLevelWindow/Card/NextLevel").activeSelf());
    EXPECT_EQ(g.text("Canvas/NextLevelWindow/Card/Body"), "You have done every level. Well done!");
    EXPECT_TRUE(g.at("Canvas/NextLevelWindow/Card/MainMenu").activeSelf());
}

TEST(Levels, PassingALevelStoresProgressAndOpensTheLevelWindowWithTheNextLevelOpen) {
    GameDevice g({{"A?|a|b|||10\n", "B?|a|b|||10\n", "C?|a|b|||10\n"}});
    g.device().LoadSceneNow("MainMenu");
    g.device().Frame();
    // Looks the button up at each call, since the menu is left and loaded again during the test.
    // `signs` does so too, and gives the padlock first and the tick second.
    auto level = [&](int n) {
        return g.at("Canvas/LevelsWindow/Card/Grid/Level" + std::to_string(n))
            .GetComponent<Button>();
    };
    // A padlock on a locked level and a tick on a passed one, as the stored progress says.
    auto signs = [&](int n) {
        const std::string image =
            "Canvas/LevelsWindow/Card/Grid/Level" + std::to_string(n) + "/Image/";
        return std::pair{g.at(image + "Lock").activeSelf(), g.at(image + "Passed").activeSelf()};
    };
    g.at("Canvas/PlayButton").GetComponent<Button>()->Click();
    g.device().Frame();  // the level buttons take their state when first shown
    EXPECT_TRUE(level(1)->interactable);
    EXPECT_FALSE(level(2)->interactable);
    EXPECT_EQ(signs(1), std::pair(false, false)) << "open, not yet passed";
    EXPECT_EQ(signs(2), std::pair(true, false));
    EXPECT_EQ(g.text("Canvas/LevelsWindow/Card/Grid/Level1/Image/Passed/Tick"), "\u2713");
    EXPECT_EQ(g.text("Canvas/LevelsWindow/Card/Grid/Level2/Image/Text"), "2");
    EXPECT_EQ(g.text("Canvas/LevelsWindow/Card/Grid/Level2/Text_hearts"), "3");
    EXPECT_TRUE(level(1)->Click());
    // The click does not change the scene at once; the quiz scene is expected about a second
    // later.
    g.device().Run(1 + kFrame);
    ASSERT_EQ(g.device().activeScene(), "QuizScene");
    // rfind with position 0 can only match at the start, so a result of 0 means the stored name
    // begins with "Player_". This test sets no name itself.
    EXPECT_EQ(g.device().settings().GetString("player_name").rfind("Player_", 0), 0u);
    g.device().Frame();
    g.Answer(g.PositionOf("a"));
    g.device().Run(4);
    g.at("Canvas/NextLevelWindow/Card/NextLevel").GetComponent<Button>()->Click();
    // A few frames let the menu load and open its level window by itself.
    g.device().Run(3 * kFrame);
    EXPECT_EQ(g.device().activeScene(), "MainMenu");
    EXPECT_EQ(g.device().settings().GetInt("last_level"), 1);
    EXPECT_TRUE(g.at("Canvas/LevelsWindow").activeSelf());
    EXPECT_TRUE(level(2)->interactable);
    EXPECT_FALSE(level(3)->interactable);
    EXPECT_EQ(signs(1), std::pair(false, true)) << "passed";
    EXPECT_EQ(signs(2), std::pair(false, false)) << "open, not yet passed";
    EXPECT_EQ(signs(3), std::pair(true, false)) << "locked";

    // Stored progress is now ahead of the level being passed. currentLevel counts from 0, so 0 is
    // level 1, whose passing alone would store 1; the greater value, 2, must stay.
    g.device().settings().SetInt("last_level", 2);
    Quiz(g.device()).currentLevel = 0;  // passing level 1 again
    g.device().LoadSceneNow("QuizScene");
    g.device().Frame();
    g.gm().btn_NextLevel();
    EXPECT_EQ(g.device().settings().GetInt("last_level"), 2) << "progress never falls";
}

TEST(Levels, APassedLevelShowsTheLoadedInterstitialAndLoadsTheNextOnlyWhenAdsAreSet) {
    for (bool testAds : {false, true}) {
        SCOPED_TRACE(testAds ? "ad_test_ads set" : "default settings");
        GameDevice g({{"A?|a|b|||10\n"}});
        // Has to be stored before the main menu loads, because the first interstitial already
        // exists one frame after that.
        if (testAds) g.device().settings().SetInt(kAdTestAdsKey, 1);
        // A cast to a reference throws if the service is of another type, so the test cannot go on
        // with a null pointer.
        auto& ads = dynamic_cast<TestAdService&>(g.device().ads());
        g.device().LoadSceneNow("MainMenu");
        g.device().Frame();
        if (!testAds) {
            g.StartLevel(1, 3);
            g.Answer(g.PositionOf("a"));
            g.device().Run(4);
            EXPECT_TRUE(g.at("Canvas/NextLevelWindow").activeSelf());
            EXPECT_TRUE(ads.banners.empty());
            EXPECT_TRUE(ads.interstitials.empty());
            EXPECT_TRUE(ads.rewarded.loadedUnits.empty());
            continue;
        }
        ASSERT_EQ(ads.interstitials.size(), 1u);
        // The test loads the first interstitial itself, before the level begins, so that one is
        // ready when the level is passed.
        ads.interstitials[0]->Load();
        g.StartLevel(1, 3);
        g.Answer(g.PositionOf("a"));
        // One frame before the level is passed, nothing may be shown yet; the next frame opens the
        // window and shows the advertisement together.
        g.device().Run(4 - kFrame);
        EXPECT_EQ(ads.interstitials[0]->shows, 0);
        g.device().Frame();
        EXPECT_TRUE(g.at("Canvas/NextLevelWindow").activeSelf());
        EXPECT_EQ(ads.interstitials[0]->shows, 1);
        ASSERT_EQ(ads.interstitials.size(), 2u) << "the next one loads while this one shows";
        EXPECT_EQ(ads.interstitials[1]->unitId, "test-interstitial");
        EXPECT_EQ(ads.interstitials[1]->loads, 1);
        EXPECT_EQ(ads.banners.size(), 1u) << "one banner for the application's life";
    }
}

TEST(Bank, DrawsWithoutRepeatAndHonoursLoadQuestionOnStart) {
    GameDevice g({{"A?|a|b|c|d|10\nB?|a|b|c|d|10\n"}});
    g.StartLevel(1, 3);
    auto* bank = QuestionsList::instance(g.device());
    // Starting the level has already drawn one of the two questions, so one is left in the bank,
    // while levelmaxQuestions keeps the full size.
    EXPECT_EQ(bank->QuestionDataData->size(), 1u);
    EXPECT_EQ(bank->levelmaxQuestions, 2);

    Text& count = g.device().CreateObject("Count").AddComponent<Text>();
    bank->AllQuestionsCountUI = &count;
    // With this off, LoadQuestionNow must leave the controller's question alone. The bank is then
    // refilled with two questions, and after that call and NextQuestion one is left, so only one
    // of the two calls took a question out.
    bank->LoadQuestionOnStart = false;
    *bank->QuestionDataData = {{"X?", "a", "b", "", "", 5}, {"Y?", "a", "b", "", "", 5}};
    std::string before = g.gm().currentQuestion;
    bank->LoadQuestionNow();
    EXPECT_EQ(g.gm().currentQuestion, before) << "the first draw hands on nothing";
    bank->NextQuestion();
    EXPECT_EQ(count.text, "2") << "the size before the draw";
    EXPECT_EQ(bank->QuestionDataData->size(), 1u);
}

}  // namespace
}  // namespace qm
