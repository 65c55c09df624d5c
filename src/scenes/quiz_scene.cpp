// The game scene "QuizScene": the question form, four answer buttons, the top bar, the windows of
// the level's and the game's end, and the components that run the quiz.
#include "questions/questions_list.h"
#include "quiz/network_game_manager.h"
#include "scenes/game.h"
#include "scenes/results_window.h"
#include "scenes/teacher_screens.h"
#include "scenes/ui_kit.h"
#include "services/sounds.h"

namespace qm {

using namespace kit;
namespace pal = kit::palette;

namespace {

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

// A full-screen shade with a card in the middle; hidden until the game shows it. The title takes
// the card's upper part, the buttons its lower part.
GameObject& Window(GameObject& canvas, std::string name, std::string title, std::string arabic,
                   Anchors wideCard = Fill(0.22f, 0.28f, 0.78f, 0.72f),
                   Anchors tallCard = Fill(0.05f, 0.35f, 0.95f, 0.65f)) {
    GameObject& shade = Panel(canvas, std::move(name), Fill(0, 0, 1, 1), pal::kShade, 0);
    shade.SetActive(false);
    GameObject& card = Tall(Panel(shade, "Card", wideCard, pal::kCard, 22), tallCard);
    Text& t =
        Tr(Label(card, "Title", Fill(0.05f, 0.6f, 0.95f, 0.93f), std::move(title), 32, pal::kInk),
           std::move(arabic));
    t.bold = true;
    return shade;
}

// A line under a window's title.
void Body(GameObject& window, std::string text, std::string arabic) {
    Tr(Label(*window.Find("Card"), "Body", Fill(0.08f, 0.42f, 0.92f, 0.6f), std::move(text), 22,
             pal::kMuted),
       std::move(arabic));
}

}  // namespace

void BuildQuizScene(Device& d) {
    GameObject& canvas = d.CreateObject("Canvas");
    canvas.AddComponent<RectTransform>().Stretch();
    canvas.AddComponent<RawImage>().color = pal::kBackground;

    // Top bar: name, score, right answers, lives, progress, mute and the menu.
    GameObject& bar = Panel(canvas, "TopBar", Fill(0, 0.88f, 1, 1), pal::kPrimary, 0);
    Text& playerName = Tall(Label(bar, "PlayerName", Fill(0.02f, 0, 0.3f, 1), "", 28, {1, 1, 1, 1},
                                  TextAnchor::MiddleLeft),
                            Fill(0.03f, 0.58f, 0.62f, 1));
    playerName.bold = true;
    Text& score = Counter(bar, "Score", 0, "Score", "النقاط");
    Text& right = Counter(bar, "RightAnswers", 1, "Right", "صحيحة");
    Text& lives = Counter(bar, "Lives", 2, "Lives", "الأرواح");
    Text& progress = Counter(bar, "Progress", 3, "Question", "السؤال");
    GameObject& mute =
        Tall(Node(bar, "MuteButton", At(0.86f, 0.5f, 64, 64)), At(0.72f, 0.76f, 64, 64));
    auto& muteIcon = mute.AddComponent<RawImage>();
    muteIcon.texture = d.resources().Texture("IconMuteOn");
    muteIcon.color = {1, 1, 1, 1};
    auto& muteButton = mute.AddComponent<Button>();
    Button& menuButton = Tall(Tr(TextButton(bar, "MenuButton", At(0.94f, 0.5f, 110, 56), "Menu",
                                            Color::Rgb(40, 70, 170), {1, 1, 1, 1}, 24),
                                 "القائمة"),
                              At(0.88f, 0.76f, 150, 56));

    // The question form.
    GameObject& form =
        Tall(Panel(canvas, "QuestionForm", Fill(0.05f, 0.47f, 0.95f, 0.85f), pal::kCard, 24),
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
    // The countdown: the time left as a bar across the form, and in seconds at its end.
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

    // The answers: a button whose first child is the background, then the label and "Sender".
    // Two by two on a wide screen, one under the other on a tall one.
    const Anchors answersArea = Fill(0.05f, 0.04f, 0.95f, 0.44f),
                  tallAnswersArea = Fill(0.04f, 0.03f, 0.96f, 0.5f);
    GameObject& answers = Tall(Node(canvas, "Answers", answersArea), tallAnswersArea);
    const Anchors cells[4] = {Fill(0, 0.52f, 0.49f, 1), Fill(0.51f, 0.52f, 1, 1),
                              Fill(0, 0, 0.49f, 0.48f), Fill(0.51f, 0, 1, 0.48f)};
    // Each answer its own colour and letter, so a class can say "B" and colour-blind players can
    // tell the tiles apart: light tints of the Okabe-Ito sky blue, yellow, reddish purple and
    // blue, well apart in lightness from the saturated marking colours, with dark text.
    const Color tileColors[4] = {Color::Rgb(187, 225, 246), Color::Rgb(249, 244, 179),
                                 Color::Rgb(235, 201, 220), Color::Rgb(140, 192, 222)};
    Text* labels[4];
    for (int i = 0; i < 4; ++i) {
        std::string n = std::to_string(i + 1);
        float top = 1 - 0.25f * i;
        GameObject& b = Tall(Node(answers, "Answer" + n + "Button", cells[i]),
                             Fill(0, top - 0.235f, 1, top - 0.015f));
        auto& bg = Node(b, "Background", Fill(0, 0, 1, 1)).AddComponent<RawImage>();
        bg.color = tileColors[i];
        bg.cornerRadius = 18;
        b.AddComponent<Button>();
        b.AddComponent<HideWhenLocked>();
        labels[i] = &Label(b, "Text", Fill(0.13f, 0.05f, 0.87f, 0.95f), "", 30, pal::kInk);
        // After the label: the button's first text is its answer.
        GameObject& badge = Panel(b, "Badge", At(0, 0.5f, 52, 52, {38, 0}), pal::kInk, 26);
        badge.GetComponent<Image>()->raycastTarget = false;
        static const char* const kArabicLetters[4] = {"أ", "ب", "ج", "د"};
        Tr(Label(badge, "Letter", Fill(0, 0, 1, 1), std::string(1, static_cast<char>('A' + i)), 28,
                 {1, 1, 1, 1}),
           kArabicLetters[i])
            .bold = true;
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
    }
    // While shown, answers may not be given.
    GameObject& lock = Tall(Node(canvas, "SubmitAnswer", answersArea), tallAnswersArea);
    lock.AddComponent<RawImage>().color = {1, 1, 1, 0};
    lock.SetActive(false);

    // A class game's first question comes from the host: until then the form says so rather
    // than stand empty with its counters at 0.
    GameObject& getReady =
        Tall(Panel(canvas, "GetReady", Fill(0.04f, 0.025f, 0.96f, 0.865f), pal::kCard, 24),
             Fill(0.03f, 0.02f, 0.97f, 0.87f));
    Tr(Label(getReady, "Title", Fill(0.05f, 0.5f, 0.95f, 0.8f), "Get ready", 56, pal::kInk),
       "استعدّ")
        .bold = true;
    Tr(Label(getReady, "Body", Fill(0.05f, 0.25f, 0.95f, 0.48f), "The first question is coming…",
             30, pal::kInk),
       "السؤال الأول في الطريق…");
    getReady.SetActive(false);

    // The turn's outcome in words: "Right! +10", "Wrong −10" or "Time's up!".
    GameObject& feedback =
        Tall(Panel(canvas, "Feedback", Fill(0.3f, 0.41f, 0.7f, 0.5f), pal::kInk, 18),
             Fill(0.12f, 0.47f, 0.88f, 0.545f));
    feedback.GetComponent<Image>()->raycastTarget = false;
    Text& feedbackText = Label(feedback, "Text", Fill(0, 0, 1, 1, 6), "", 34, {1, 1, 1, 1});
    feedbackText.bold = true;
    feedback.SetActive(false);

    // Windows.
    GameObject& back = Window(canvas, "BackToMainMenuWindow", "Leave this game for the main menu?",
                              "هل تريد مغادرة اللعبة والعودة إلى القائمة الرئيسية؟");
    GameObject& backCard = *back.Find("Card");
    Button& backYes =
        Tr(TextButton(backCard, "Yes", Fill(0.08f, 0.1f, 0.46f, 0.4f), "Main menu", pal::kBad),
           "القائمة الرئيسية");
    Button& backNo = Tr(
        TextButton(backCard, "No", Fill(0.54f, 0.1f, 0.92f, 0.4f), "Keep playing", pal::kPrimary),
        "تابع اللعب");
    BindShowHide(backNo, back, "Hide");
    BindShowHide(menuButton, back, "Toggle");
    // A class game goes on for everyone while one player has the menu open; a level waits.
    GameObject& noPause = Tr(Label(backCard, "NoPause", Fill(0.06f, 0.44f, 0.94f, 0.64f),
                                   "The class game goes on while this is open.", 24, pal::kInk),
                             "تستمر لعبة الصف أثناء فتح هذه النافذة.")
                              .gameObject();
    noPause.SetActive(false);

    GameObject& restart = Window(canvas, "RestartGameWindow", "Restart the game for everyone?",
                                 "إعادة بدء اللعبة للجميع؟");
    BindShowHide(Tr(TextButton(*restart.Find("Card"), "No", Fill(0.3f, 0.1f, 0.7f, 0.4f), "Close",
                               pal::kPrimary),
                    "إغلاق"),
                 restart, "Hide");

    GameObject& end = Window(canvas, "EndQuizWindow", "Results", "النتائج",
                             Fill(0.1f, 0.08f, 0.9f, 0.92f), Fill(0.03f, 0.04f, 0.97f, 0.96f));
    GameObject& endCard = *end.Find("Card");
    // Tall enough for Arabic's letters below the line.
    endCard.Find("Title")->GetComponent<RectTransform>()->anchorMin = {0.05f, 0.875f};
    endCard.Find("Title")->GetComponent<RectTransform>()->anchorMax = {0.95f, 0.95f};
    // Main menu, Scores, the host's Save report and Restart, side by side.
    Button& endMenu = Tr(TextButton(endCard, "MainMenu", Fill(0.03f, 0.03f, 0.25f, 0.12f),
                                    "Main menu", pal::kBad, {1, 1, 1, 1}, 24),
                         "القائمة الرئيسية");
    GameObject& backToScores =
        Tr(TextButton(endCard, "BackToScores", Fill(0.27f, 0.03f, 0.49f, 0.12f), "Scores",
                      pal::kPrimary, {1, 1, 1, 1}, 24),
           "النقاط")
            .gameObject();
    backToScores.SetActive(false);
    GameObject& netRestart = Tr(TextButton(endCard, "Restart", Fill(0.75f, 0.03f, 0.97f, 0.12f),
                                           "Restart", pal::kGood, {1, 1, 1, 1}, 24),
                                "إعادة البدء")
                                 .gameObject();
    netRestart.SetActive(false);
    ResultListsView results = BuildResultLists(endCard);

    GameObject& failed = Window(canvas, "WindowFailed", "Out of lives! Try the level again.",
                                "نفدت الأرواح! حاول المرحلة مرة أخرى.");
    Body(failed, "Every wrong answer or time-out costs a life.",
         "كل إجابة خاطئة أو انتهاء للوقت يكلف روحا.");
    GameObject& failedCard = *failed.Find("Card");
    Button& failedRetry =
        Tr(TextButton(failedCard, "Retry", Fill(0.08f, 0.1f, 0.46f, 0.4f), "Try again", pal::kGood),
           "حاول مجدداً");
    Button& failedMenu = Tr(TextButton(failedCard, "MainMenu", Fill(0.54f, 0.1f, 0.92f, 0.4f),
                                       "Main menu", pal::kPrimary),
                            "القائمة الرئيسية");

    GameObject& passed =
        Window(canvas, "NextLevelWindow", "Level passed. Well done!", "أحسنت! اجتزت المرحلة.");
    Body(passed, "The next level is open now.", "المرحلة التالية مفتوحة الآن.");
    GameObject& passedCard = *passed.Find("Card");
    Button& nextLevel = Tr(TextButton(passedCard, "NextLevel", Fill(0.08f, 0.1f, 0.46f, 0.4f),
                                      "Next level", pal::kGood),
                           "المرحلة التالية");
    Button& passedMenu = Tr(TextButton(passedCard, "MainMenu", Fill(0.54f, 0.1f, 0.92f, 0.4f),
                                       "Main menu", pal::kPrimary),
                            "القائمة الرئيسية");

    GameObject& lost = Window(canvas, "LostHostWindow", "The connection to the host was lost",
                              "انقطع الاتصال بالمضيف");
    GameObject& lostCard = *lost.Find("Card");
    Button& lostRejoin =
        Tr(TextButton(lostCard, "Rejoin", Fill(0.08f, 0.1f, 0.46f, 0.4f), "Rejoin", pal::kGood),
           "العودة إلى اللعبة");
    Button& lostMenu = Tr(TextButton(lostCard, "MainMenu", Fill(0.54f, 0.1f, 0.92f, 0.4f),
                                     "Main menu", pal::kPrimary),
                          "القائمة الرئيسية");

    // The host's players in a class game, behind a top-bar button at the end of the name's
    // place: a dropped student greyed until back, and a remove control on each row.
    Button& playersButton =
        Tall(Tr(TextButton(bar, "PlayersButton", Fill(0.19f, 0.15f, 0.295f, 0.85f), "Players",
                           Color::Rgb(40, 70, 170), {1, 1, 1, 1}, 20),
                "اللاعبون"),
             Fill(0.44f, 0.6f, 0.63f, 0.96f));
    playersButton.gameObject().SetActive(false);
    GameObject& playersWindow =
        Window(canvas, "PlayersWindow", "Players", "اللاعبون", Fill(0.25f, 0.1f, 0.75f, 0.9f),
               Fill(0.05f, 0.1f, 0.95f, 0.9f));
    GameObject& playersCard = *playersWindow.Find("Card");
    playersCard.Find("Title")->GetComponent<RectTransform>()->anchorMin = {0.05f, 0.86f};
    GameObject& playersFrame = Panel(playersCard, "Table", Fill(0.05f, 0.18f, 0.95f, 0.85f),
                                     Color::Rgb(240, 243, 250), 12);
    GameObject& playerRow = Panel(playersFrame, "PlayerRow", Fill(0, 0, 1, 1), pal::kCard, 10);
    Label(playerRow, "Name", Fill(0.04f, 0, 0.7f, 1), "", 24, pal::kInk, TextAnchor::MiddleLeft);
    // Nearly the row's height: Arabic's hamza below the line needs the room.
    Tr(TextButton(playerRow, "Remove", Fill(0.72f, 0.04f, 0.97f, 0.96f), "Remove", pal::kBad,
                  {1, 1, 1, 1}, 20),
       "إزالة");
    ListView playersList = ScrollList(playersFrame, playerRow, 48);
    auto& playersTable = playersFrame.AddComponent<ClassPlayersTable>();
    playersTable.DataPanel = playersList.content;
    playersTable.CloneButton = playersList.row->GetComponent<RectTransform>();
    playersTable.ScrollBarData = playersList.bar;
    playersTable.presentColor = pal::kInk;
    playersTable.awayColor = pal::kMuted;
    BindShowHide(Tr(TextButton(playersCard, "Close", Fill(0.35f, 0.03f, 0.65f, 0.14f), "Close",
                               pal::kPrimary),
                    "إغلاق"),
                 playersWindow, "Hide");
    BindShowHide(playersButton, playersWindow, "Show");
    playersButton.onClick.AddCall(playersTable, "Refresh");

    // The components that run the game. The bank starts before the controller.
    auto& sounds = d.CreateObject("SoundManager").AddComponent<CreateSoundManager>();
    (void)sounds;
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
    gm.backToMainMenuWindow = &back;
    gm.btnMuteSound = &muteIcon;
    gm.IconMuteOn = d.resources().Texture("IconMuteOn");
    gm.IconMuteOff = d.resources().Texture("IconMuteOff");
    gm.ShowQuestionForm = &formAnim;
    gm.RestartGameWindow = &restart;
    gm.btn_backToScores = &backToScores;
    gm.btn_nextLevel = &nextLevel.gameObject();
    gm.Window_Failed = &failed;
    gm.NextLevel_Window = &passed;
    gm.PlayerNameUI = &playerName;
    gm.LivesUI = &lives;
    gm.AnswerCounter = &counter;
    gm.AnswerCounter_slider = &slider;
    gm.QuestionsAnswersCount_UI = &progress;
    gm.RightAnswersCount_UI = &right;
    gm.Scores_UI = &score;
    gm.EndQuizWindow = &end;
    gm.LostHostWindow = &lost;
    gm.ClassPlayers = &playersTable;
    gm.btn_Players = &playersButton.gameObject();
    gm.networkBtnRestartGame = &netRestart;
    gm.PlayersScoresList = &results.table;
    gm.MyAnswersList = &results.answers;
    gm.SubmitAnswer = &lock;
    gm.GetReady_Card = &getReady;
    gm.Question = &question;
    gm.Feedback_Banner = &feedback;
    gm.Feedback_Text = &feedbackText;
    gm.Answer1 = labels[0];
    gm.Answer2 = labels[1];
    gm.Answer3 = labels[2];
    gm.Answer4 = labels[3];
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

    for (int i = 0; i < 4; ++i)
        labels[i]->gameObject().parent()->GetComponent<Button>()->onClick.AddCall(
            gm, "Send_Answer_To_Others", {int32_t{i + 1}});
    muteButton.onClick.AddCall(gm, "btn_SoundMute");
    backYes.onClick.AddCall(gm, "Back_MainMenu");
    backToScores.GetComponent<Button>()->onClick.AddCall(gm, "btn_BackToScores");
    endMenu.onClick.AddCall(gm, "Back_MainMenu");
    netRestart.GetComponent<Button>()->onClick.AddCall(gm, "Send_Networking_RestartGame");
    failedRetry.onClick.AddCall(gm, "RestartGame");
    failedMenu.onClick.AddCall(gm, "Back_MainMenu");
    nextLevel.onClick.AddCall(gm, "btn_NextLevel");
    passedMenu.onClick.AddCall(gm, "Back_MainMenu");
    lostRejoin.onClick.AddCall(gm, "btn_Rejoin");
    lostMenu.onClick.AddCall(gm, "Back_MainMenu");

    // The controller shows the end window's Restart on the host alone: the host's panels follow it.
    BuildHostPanels({canvas, bar, backCard, restart, endCard, netRestart, gm});
}

}  // namespace qm
