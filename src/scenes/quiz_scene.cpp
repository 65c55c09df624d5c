// The game scene "QuizScene": the question form, four answer buttons, the top bar, the windows of
// the level's and the game's end, and the components that run the quiz.
#include "questions/questions_list.h"
#include "quiz/network_game_manager.h"
#include "scenes/game.h"
#include "scenes/results_window.h"
#include "scenes/scene_operations.h"
#include "scenes/teacher_screens.h"
#include "scenes/ui_kit.h"
#include "services/sounds.h"

namespace qm {

using namespace kit;
namespace pal = kit::palette;

namespace {

// What every part of the game scene is built into and bound to.
struct Game {
    Device& d;
    GameObject& canvas;
    Network_GameManager& gm;
};

// Each answer its own colour and letter, so a class can say "B" and colour-blind players can tell
// the tiles apart: light tints of the Okabe-Ito sky blue, yellow, reddish purple and blue, well
// apart in lightness from the saturated marking colours, with dark text.
const Color kTileColors[4] = {Color::Rgb(187, 225, 246), Color::Rgb(249, 244, 179),
                              Color::Rgb(235, 201, 220), Color::Rgb(140, 192, 222)};
const char* const kArabicLetters[4] = {"أ", "ب", "ج", "د"};

// A tile's letter on its dark round badge.
GameObject& LetterBadge(GameObject& parent, const Anchors& a, int i, int fontSize) {
    GameObject& badge = Panel(parent, "Badge", a, pal::kInk, a.sizeDelta.y / 2);
    badge.GetComponent<Image>()->raycastTarget = false;
    Tr(Label(badge, "Letter", Fill(0, 0, 1, 1), std::string(1, static_cast<char>('A' + i)),
             fontSize, {1, 1, 1, 1}),
       kArabicLetters[i])
        .bold = true;
    return badge;
}

// A pulse of the scale, as the score, lives and right-answer counters play when they change.
AnimationClip Pulse(std::string name) {
    return {std::move(name),
            0.3f,
            false,
            {{AnimationTrack::Property::Scale, {{0, 1}, {0.12f, 1.25f}, {0.3f, 1}}}},
            {}};
}

// Counter `slot` of four: in the bar's one row on a wide screen, in its lower row on a tall one.
Text& Counter(GameObject& bar, std::string name, int slot, std::string caption,
              std::string arabic) {
    float x0 = 0.3f + 0.12f * slot, t0 = 0.02f + 0.24f * slot;
    GameObject& box =
        Tall(Node(bar, name + "Box", Fill(x0, 0, x0 + 0.12f, 1)), Fill(t0, 0, t0 + 0.24f, 0.56f));
    Text& label = Tr(
        Label(box, "Caption", Fill(0, 0.58f, 1, 0.95f), std::move(caption), 18, {1, 1, 1, 0.92f}),
        std::move(arabic));
    Text& value = Label(box, std::move(name), Fill(0, 0.04f, 1, 0.58f), "0", 30, {1, 1, 1, 1});
    // A class game hides the lives: their caption goes with them.
    auto& shown = box.AddComponent<ShownWith>();
    shown.target = &value.gameObject();
    shown.follower = &label.gameObject();
    value.bold = true;
    value.gameObject().AddComponent<Animation>().AddClip(Pulse("pulse"));
    return value;
}

// A window of the game: its title takes the card's upper part, the buttons its lower part.
CardSpec GameCard(std::string name, Words title, Anchors card = Fill(0.22f, 0.28f, 0.78f, 0.72f),
                  Anchors tallCard = Fill(0.05f, 0.35f, 0.95f, 0.65f),
                  Anchors titleAt = Fill(0.05f, 0.6f, 0.95f, 0.93f)) {
    return {std::move(name), std::move(title), card, tallCard, titleAt, 32};
}

// The left and right buttons of a window's two choices.
const Anchors kFirstChoice = Fill(0.08f, 0.1f, 0.46f, 0.4f),
              kSecondChoice = Fill(0.54f, 0.1f, 0.92f, 0.4f);

// A line under a window's title.
std::function<void(GameObject&)> Body(Words text) {
    return [text = std::move(text)](GameObject& card) {
        Tr(Label(card, "Body", Fill(0.08f, 0.42f, 0.92f, 0.6f), text.english, 22, pal::kMuted),
           text.arabic);
    };
}

// The sounds, the levels, the bank and the controller. The bank starts before the controller.
Network_GameManager& BuildGameComponents(Device& d) {
    d.CreateObject("SoundManager").AddComponent<CreateSoundManager>();
    GameObject& levels = d.CreateObject("Levels");
    for (auto& l : LoadLevels(d)) {
        auto& ql =
            levels.CreateChild("Level" + std::to_string(l.level)).AddComponent<QuestionsLevel>();
        *ql.QuestionDataData = std::move(l.questions);
    }
    auto& bank = d.CreateObject("QuestionsBank").AddComponent<QuestionsList>();
    bank.LevelQuestionObject = &levels;
    *bank.QuestionDataData = LoadBuiltInBank(d);

    auto& gm = d.CreateObject("GameManager").AddComponent<Network_GameManager>();
    gm.IconMuteOn = d.resources().Texture("IconMuteOn");
    gm.IconMuteOff = d.resources().Texture("IconMuteOff");
    // Lighter than the buttons' green and red: the tiles' text is dark.
    gm.CorrectAnswerColor = Color::Rgb(70, 180, 100);
    gm.WrongAnswerColor = Color::Rgb(240, 110, 110);
    gm.SelectedAnswerColor = pal::kAccent;
    Resources& r = d.resources();
    gm.sound_btn_selected = r.Clip("answer_selected");
    gm.sound_new_question = r.Clip("new_question");
    gm.sound_rigth_answer = r.Clip("right_answer");
    gm.sound_wrong_answer = r.Clip("wrong_answer");
    gm.sound_tick = r.Clip("tick");
    gm.sound_theRightAnswer = r.Clip("the_right_answer");
    return gm;
}

struct TopBar {
    GameObject& bar;
    Button& menuButton;
};

// Top bar: name, score, right answers, lives, progress, mute and the menu.
TopBar BuildTopBar(Game& g) {
    GameObject& bar = Panel(g.canvas, "TopBar", Fill(0, 0.88f, 1, 1), pal::kPrimary, 0);
    Text& playerName = Tall(Label(bar, "PlayerName", Fill(0.02f, 0, 0.3f, 1), "", 28, {1, 1, 1, 1},
                                  TextAnchor::MiddleLeft),
                            Fill(0.03f, 0.58f, 0.62f, 1));
    playerName.bold = true;
    g.gm.PlayerNameUI = &playerName;
    g.gm.Scores_UI = &Counter(bar, "Score", 0, "Score", "النقاط");
    g.gm.RightAnswersCount_UI = &Counter(bar, "RightAnswers", 1, "Right", "صحيحة");
    g.gm.LivesUI = &Counter(bar, "Lives", 2, "Lives", "الأرواح");
    g.gm.QuestionsAnswersCount_UI = &Counter(bar, "Progress", 3, "Question", "السؤال");
    GameObject& mute =
        Tall(Node(bar, "MuteButton", At(0.86f, 0.5f, 64, 64)), At(0.72f, 0.76f, 64, 64));
    auto& muteIcon = mute.AddComponent<RawImage>();
    muteIcon.texture = g.d.resources().Texture("IconMuteOn");
    muteIcon.color = {1, 1, 1, 1};
    Bind(mute.AddComponent<Button>().onClick, g.gm, game_op::btn_SoundMute);
    g.gm.btnMuteSound = &muteIcon;
    Button& menuButton = Tall(Tr(TextButton(bar, "MenuButton", At(0.94f, 0.5f, 110, 56), "Menu",
                                            Color::Rgb(40, 70, 170), {1, 1, 1, 1}, 24),
                                 "القائمة"),
                              At(0.88f, 0.76f, 150, 56));
    return {bar, menuButton};
}

// The question form, with the countdown: the time left as a bar across the form, and in seconds
// at its end.
GameObject& BuildQuestionForm(Game& g) {
    GameObject& form =
        Tall(Panel(g.canvas, "QuestionForm", Fill(0.05f, 0.47f, 0.95f, 0.85f), pal::kCard, 24),
             Fill(0.04f, 0.52f, 0.96f, 0.86f));
    auto& formAnim = form.AddComponent<Animation>();
    formAnim.AddClip({"show",
                      0.25f,
                      false,
                      {{AnimationTrack::Property::Scale, {{0, 0.92f}, {0.25f, 1}}},
                       {AnimationTrack::Property::Alpha, {{0, 0.3f}, {0.25f, 1}}}},
                      {}});
    form.AddComponent<CanvasGroup>();
    Text& question = Label(form, "Question", Fill(0.04f, 0.3f, 0.96f, 0.95f), "", 34, pal::kInk);
    question.bold = true;
    Text& counter =
        Label(form, "Counter", Fill(0.84f, 0.02f, 0.97f, 0.28f), "0", 40, pal::kPrimary);
    counter.bold = true;
    counter.gameObject().AddComponent<Animation>().AddClip(Pulse("pulse"));
    GameObject& sliderObj = Panel(form, "CounterSlider", Fill(0.05f, 0.11f, 0.82f, 0.19f),
                                  Color::Rgb(220, 226, 240), 8);
    sliderObj.GetComponent<Image>()->raycastTarget = false;
    auto& slider = sliderObj.AddComponent<Slider>();
    slider.interactable = false;
    slider.wholeNumbers = true;
    Text& answered = Label(form, "Answered", Fill(0.05f, 0.19f, 0.82f, 0.29f), "", 22, pal::kMuted,
                           TextAnchor::MiddleLeft);
    answered.gameObject().SetActive(false);
    g.gm.AnsweredCount_UI = &answered;
    g.gm.ShowQuestionForm = &formAnim;
    g.gm.Question = &question;
    g.gm.AnswerCounter = &counter;
    g.gm.AnswerCounter_slider = &slider;
    return form;
}

// Over the question form on the host after an everyone-answers reveal: the question on one line,
// the share right, and a column per tile with its count over its bar and its letter below, in
// the tile's colour with a darker edge; the right one's letter has a tick. All of it clear of the
// turn's banner over the form's foot.
void BuildAnswersChart(Game& g, GameObject& form) {
    GameObject& chart = Panel(form, "AnswersChart", Fill(0, 0, 1, 1), pal::kCard, 24);
    AnswersChart& c = chart.AddComponent<AnswersChart>();
    Text& question = Label(chart, "Question", Fill(0.04f, 0.85f, 0.96f, 0.97f), "", 26, pal::kInk);
    question.bold = question.oneLine = true;
    c.QuestionText = &question;
    c.ShareText = &Label(chart, "Share", Fill(0.04f, 0.74f, 0.96f, 0.85f), "", 26, pal::kPrimary);
    c.ShareText->bold = true;
    GameObject& bars = Node(chart, "Bars", Fill(0.06f, 0.09f, 0.94f, 0.73f));
    // From the column's foot up: the letter, the base line, the bar's track, the count; the track
    // takes what the others leave.
    constexpr float kLetter = 40, kBaseAt = 50, kTrackFrom = 54, kCount = 32;
    for (int i = 0; i < 4; ++i) {
        GameObject& column = Node(bars, "Bar" + std::to_string(i + 1),
                                  Fill(0.25f * static_cast<float>(i), 0, 0.25f * (i + 1), 1));
        Text& count = Label(column, "Count", {{0, 1}, {1, 1}, {0, kCount}, {0, -kCount / 2}}, "0",
                            24, pal::kInk);
        count.bold = true;
        GameObject& track = Node(column, "Track",
                                 {{0.22f, 0},
                                  {0.78f, 1},
                                  {0, -(kTrackFrom + kCount + 2)},
                                  {0, (kTrackFrom - kCount - 2) / 2}});
        const Color tile = kTileColors[i];
        GameObject& bar = Panel(track, "Bar", Fill(0, 0, 1, 1),
                                {tile.r * 0.62f, tile.g * 0.62f, tile.b * 0.62f, 1}, 8);
        Panel(bar, "Fill", Fill(0, 0, 1, 1, 2), tile, 7);
        // The foot the bars stand on, one line across the columns.
        Panel(column, "Base", {{0, 0}, {1, 0}, {0, 3}, {0, kBaseAt}}, pal::kMuted, 0);
        LetterBadge(column, At(0.5f, 0, kLetter, kLetter, {0, kLetter / 2}), i, 22);
        Text& mark = Label(column, "Mark", At(0.5f, 0, 36, kLetter, {44, kLetter / 2}), "\u2713",
                           30, pal::kInk);
        mark.bold = true;
        mark.gameObject().SetActive(false);
        c.Columns[static_cast<size_t>(i)] = {&column, &count, bar.GetComponent<RectTransform>(),
                                             &mark.gameObject()};
    }
    chart.SetActive(false);
    g.gm.AnswersChart_UI = &c;
}

// Answer `i` of four: the background first, then the label, its letter, "Sender" and the mark.
Text& BuildAnswer(Game& g, GameObject& answers, int i) {
    const Anchors cells[4] = {Fill(0, 0.52f, 0.49f, 1), Fill(0.51f, 0.52f, 1, 1),
                              Fill(0, 0, 0.49f, 0.48f), Fill(0.51f, 0, 1, 0.48f)};
    std::string n = std::to_string(i + 1);
    float top = 1 - 0.25f * i;
    GameObject& b = Tall(Node(answers, "Answer" + n + "Button", cells[i]),
                         Fill(0, top - 0.235f, 1, top - 0.015f));
    auto& bg = Node(b, "Background", Fill(0, 0, 1, 1)).AddComponent<RawImage>();
    bg.color = kTileColors[i];
    bg.cornerRadius = 18;
    Bind(b.AddComponent<Button>().onClick, g.gm, game_op::Send_Answer_To_Others, {int32_t{i + 1}});
    b.AddComponent<HideWhenLocked>();
    Text& label = Label(b, "Text", Fill(0.13f, 0.05f, 0.87f, 0.95f), "", 30, pal::kInk);
    // After the label: the button's first text is its answer.
    LetterBadge(b, At(0, 0.5f, 52, 52, {38, 0}), i, 28);
    GameObject& sender =
        Tall(Panel(b, "Sender", Fill(0.62f, 0.68f, 0.99f, 0.97f), pal::kAccent, 12),
             Fill(0.66f, 0.6f, 0.99f, 0.95f));
    sender.GetComponent<Image>()->raycastTarget = false;
    Label(sender, "SenderText", Fill(0, 0, 1, 1, 4), "", 20, pal::kInk);
    sender.SetActive(false);
    // A tick on the right answer and a cross on a wrong one, so the reveal is not colour alone.
    Text& mark = Label(b, "Mark", Fill(0.88f, 0.05f, 0.99f, 0.6f), "", 36, pal::kInk);
    mark.bold = true;
    mark.gameObject().SetActive(false);
    return label;
}

// The answers, two by two on a wide screen and one under the other on a tall one, and the lock
// over them that, while shown, keeps answers from being given.
void BuildAnswers(Game& g) {
    const Anchors area = Fill(0.05f, 0.04f, 0.95f, 0.44f),
                  tallArea = Fill(0.04f, 0.03f, 0.96f, 0.5f);
    GameObject& answers = Tall(Node(g.canvas, "Answers", area), tallArea);
    g.gm.Answer1 = &BuildAnswer(g, answers, 0);
    g.gm.Answer2 = &BuildAnswer(g, answers, 1);
    g.gm.Answer3 = &BuildAnswer(g, answers, 2);
    g.gm.Answer4 = &BuildAnswer(g, answers, 3);
    GameObject& lock = Tall(Node(g.canvas, "SubmitAnswer", area), tallArea);
    lock.AddComponent<RawImage>().color = {1, 1, 1, 0};
    lock.SetActive(false);
    g.gm.SubmitAnswer = &lock;
}

// A class game's first question comes from the host: until then the form says so rather than
// stand empty with its counters at 0. Then the turn's outcome in words: "Right! +10", "Wrong −10"
// or "Time's up!".
void BuildGetReadyAndFeedback(Game& g) {
    GameObject& getReady =
        Tall(Panel(g.canvas, "GetReady", Fill(0.04f, 0.025f, 0.96f, 0.865f), pal::kCard, 24),
             Fill(0.03f, 0.02f, 0.97f, 0.87f));
    Tr(Label(getReady, "Title", Fill(0.05f, 0.5f, 0.95f, 0.8f), "Get ready", 56, pal::kInk),
       "استعدّ")
        .bold = true;
    Tr(Label(getReady, "Body", Fill(0.05f, 0.25f, 0.95f, 0.48f), "The first question is coming…",
             30, pal::kInk),
       "السؤال الأول في الطريق…");
    getReady.SetActive(false);
    g.gm.GetReady_Card = &getReady;

    GameObject& feedback =
        Tall(Panel(g.canvas, "Feedback", Fill(0.3f, 0.41f, 0.7f, 0.5f), pal::kInk, 18),
             Fill(0.12f, 0.47f, 0.88f, 0.545f));
    feedback.GetComponent<Image>()->raycastTarget = false;
    Text& feedbackText = Label(feedback, "Text", Fill(0, 0, 1, 1, 6), "", 34, {1, 1, 1, 1});
    feedbackText.bold = true;
    feedback.SetActive(false);
    g.gm.Feedback_Banner = &feedback;
    g.gm.Feedback_Text = &feedbackText;
}

// The Menu button's window: back to the main menu or keep playing.
GameObject& BuildBackWindow(Game& g, Button& menuButton) {
    auto back = CardWindow(
        g.canvas,
        GameCard("BackToMainMenuWindow", {"Leave this game for the main menu?",
                                          "هل تريد مغادرة اللعبة والعودة إلى القائمة الرئيسية؟"}),
        {CardButton("Yes", kFirstChoice, {"Main menu", "القائمة الرئيسية"}, pal::kBad)
             .Calls(g.gm, game_op::Back_MainMenu),
         CardButton("No", kSecondChoice, {"Keep playing", "تابع اللعب"}, pal::kPrimary).Closes()});
    BindShowHide(menuButton, back.window, show_op::Toggle);
    // A class game goes on for everyone while one player has the menu open; a level waits.
    Tr(Label(back.card, "NoPause", Fill(0.06f, 0.44f, 0.94f, 0.64f),
             "The class game goes on while this is open.", 24, pal::kInk),
       "تستمر لعبة الصف أثناء فتح هذه النافذة.")
        .gameObject()
        .SetActive(false);
    g.gm.backToMainMenuWindow = &back.window;
    return back.card;
}

GameObject& BuildRestartWindow(Game& g) {
    GameObject& restart =
        CardWindow(g.canvas,
                   GameCard("RestartGameWindow",
                            {"Restart the game for everyone?", "إعادة بدء اللعبة للجميع؟"}),
                   {CardButton("No", kSecondChoice, {"Close", "إغلاق"}, pal::kPrimary).Closes(),
                    CardButton("Yes", kFirstChoice, {"Restart", "إعادة البدء"}, pal::kGood)
                        .Calls(g.gm, game_op::Send_Networking_RestartGame)})
            .window;
    g.gm.RestartGameWindow = &restart;
    return restart;
}

struct EndWindow {
    GameObject& card;
    GameObject& restart;  // shown on the host alone
};

// The results, with Main menu, Scores, the host's Save report and Restart side by side.
EndWindow BuildEndWindow(Game& g) {
    auto end =
        CardWindow(g.canvas,
                   GameCard("EndQuizWindow", {"Results", "النتائج"},
                            Fill(0.06f, 0.025f, 0.94f, 0.975f), Fill(0.03f, 0.04f, 0.97f, 0.96f),
                            // Tall enough for Arabic's letters below the line.
                            Fill(0.05f, 0.905f, 0.95f, 0.97f)),
                   {CardButton("MainMenu", Fill(0.03f, 0.03f, 0.25f, 0.12f),
                               {"Main menu", "القائمة الرئيسية"}, pal::kBad)
                        .Font(24)
                        .Calls(g.gm, game_op::Back_MainMenu),
                    CardButton("BackToScores", Fill(0.27f, 0.03f, 0.49f, 0.12f),
                               {"Scores", "النقاط"}, pal::kPrimary)
                        .Font(24)
                        .Calls(g.gm, game_op::btn_BackToScores),
                    CardButton("Restart", Fill(0.75f, 0.03f, 0.97f, 0.12f),
                               {"Restart", "إعادة البدء"}, pal::kGood)
                        .Font(24)
                        .Calls(g.gm, game_op::Send_Networking_RestartGame)});
    GameObject& backToScores = end.button("BackToScores").gameObject();
    backToScores.SetActive(false);
    GameObject& restart = end.button("Restart").gameObject();
    restart.SetActive(false);
    ResultListsView results = BuildResultLists(end.card);
    g.gm.EndQuizWindow = &end.window;
    g.gm.btn_backToScores = &backToScores;
    g.gm.networkBtnRestartGame = &restart;
    g.gm.PlayersScoresList = &results.table;
    g.gm.MyAnswersList = &results.answers;
    return {end.card, restart};
}

// A level's end, lost or passed, and a student's lost link to the host.
void BuildLevelEndWindows(Game& g) {
    const CardButton toMenu =
        CardButton("MainMenu", kSecondChoice, {"Main menu", "القائمة الرئيسية"}, pal::kPrimary)
            .Calls(g.gm, game_op::Back_MainMenu);
    g.gm.Window_Failed =
        &CardWindow(g.canvas,
                    GameCard("WindowFailed", {"Out of lives! Try the level again.",
                                              "نفدت الأرواح! حاول المرحلة مرة أخرى."}),
                    {CardButton("Retry", kFirstChoice, {"Try again", "حاول مجدداً"}, pal::kGood)
                         .Calls(g.gm, game_op::RestartGame),
                     toMenu},
                    Body({"Every wrong answer or time-out costs a life.",
                          "كل إجابة خاطئة أو انتهاء للوقت يكلف روحا."}))
             .window;
    auto passed = CardWindow(
        g.canvas,
        GameCard("NextLevelWindow", {"Level passed. Well done!", "أحسنت! اجتزت المرحلة."}),
        {CardButton("NextLevel", kFirstChoice, {"Next level", "المرحلة التالية"}, pal::kGood)
             .Calls(g.gm, game_op::btn_NextLevel),
         toMenu},
        Body({"The next level is open now.", "المرحلة التالية مفتوحة الآن."}));
    g.gm.NextLevel_Window = &passed.window;
    g.gm.btn_nextLevel = &passed.button("NextLevel").gameObject();
    g.gm.LostHostWindow =
        &CardWindow(g.canvas,
                    GameCard("LostHostWindow",
                             {"The connection to the host was lost", "انقطع الاتصال بالمضيف"}),
                    {CardButton("Rejoin", kFirstChoice, {"Rejoin", "العودة إلى اللعبة"}, pal::kGood)
                         .Calls(g.gm, game_op::btn_Rejoin),
                     toMenu})
             .window;
}

// The host's players in a class game, behind a top-bar button at the end of the name's place: a
// dropped student greyed until back, and a remove control on each row.
void BuildPlayersWindow(Game& g, GameObject& bar) {
    Button& open = Tall(Tr(TextButton(bar, "PlayersButton", Fill(0.19f, 0.15f, 0.295f, 0.85f),
                                      "Players", Color::Rgb(40, 70, 170), {1, 1, 1, 1}, 20),
                           "اللاعبون"),
                        Fill(0.44f, 0.6f, 0.63f, 0.96f));
    open.gameObject().SetActive(false);
    ClassPlayersTable* table = nullptr;
    auto players = CardWindow(
        g.canvas,
        GameCard("PlayersWindow", {"Players", "اللاعبون"}, Fill(0.25f, 0.1f, 0.75f, 0.9f),
                 Fill(0.05f, 0.1f, 0.95f, 0.9f), Fill(0.05f, 0.86f, 0.95f, 0.93f)),
        {CardButton("Close", Fill(0.35f, 0.03f, 0.65f, 0.14f), {"Close", "إغلاق"}, pal::kPrimary)
             .Closes()},
        [&](GameObject& card) {
            GameObject& frame = Panel(card, "Table", Fill(0.05f, 0.18f, 0.95f, 0.85f),
                                      Color::Rgb(240, 243, 250), 12);
            GameObject& row = Panel(frame, "PlayerRow", Fill(0, 0, 1, 1), pal::kCard, 10);
            Label(row, "Name", Fill(0.04f, 0, 0.7f, 1), "", 24, pal::kInk, TextAnchor::MiddleLeft)
                .oneLine = true;
            // Nearly the row's height: Arabic's hamza below the line needs the room.
            Tr(TextButton(row, "Remove", Fill(0.72f, 0.04f, 0.97f, 0.96f), "Remove", pal::kBad,
                          {1, 1, 1, 1}, 20),
               "إزالة");
            ListView list = ScrollList(frame, row, 48);
            table = &frame.AddComponent<ClassPlayersTable>();
            table->DataPanel = list.content;
            table->CloneButton = list.row->GetComponent<RectTransform>();
            table->ScrollBarData = list.bar;
            table->presentColor = pal::kInk;
            table->awayColor = pal::kMuted;
        });
    BindShowHide(open, players.window, show_op::Show);
    Bind(open.onClick, *table, game_op::Refresh);
    g.gm.ClassPlayers = table;
    g.gm.btn_Players = &open.gameObject();
}

}  // namespace

void BuildQuizScene(Device& d) {
    GameObject& canvas = d.CreateObject("Canvas");
    canvas.AddComponent<RectTransform>().Stretch();
    canvas.AddComponent<RawImage>().color = pal::kBackground;
    Game g{d, canvas, BuildGameComponents(d)};

    TopBar bar = BuildTopBar(g);
    BuildAnswersChart(g, BuildQuestionForm(g));
    BuildAnswers(g);
    BuildGetReadyAndFeedback(g);
    GameObject& backCard = BuildBackWindow(g, bar.menuButton);
    GameObject& restart = BuildRestartWindow(g);
    EndWindow end = BuildEndWindow(g);
    BuildLevelEndWindows(g);
    BuildPlayersWindow(g, bar.bar);

    // The controller shows the end window's Restart on the host alone: the host's panels follow it.
    BuildHostPanels({canvas, bar.bar, backCard, restart, end.card, end.restart, g.gm});
    for (const char* w : {"SaveReportWindow", "PlayersWindow", "QuestionsPanel"})
        if (GameObject* o = canvas.Find(w)) g.gm.BackKeyWindows.push_back(o);
    g.gm.BackKeyWindows.push_back(&restart);
}

}  // namespace qm
