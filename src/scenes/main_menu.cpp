// The main menu scene "MainMenu": the player's name, the level window, the class-game windows,
// help, about, settings, languages and the quit confirmation.
#include "lan/network_manager.h"
#include "lan/players_table.h"
#include "menu/questions_choice.h"
#include "menu/ui_network_manager.h"
#include "net/network.h"
#include "quillmark_version.h"
#include "quiz/levels.h"
#include "quiz/quiz_records.h"
#include "scenes/game.h"
#include "scenes/scene_operations.h"
#include "scenes/teacher_screens.h"
#include "scenes/ui_kit.h"
#include "services/languages.h"
#include "services/sounds.h"
#include "services/window_animation.h"

namespace qm {

using namespace kit;
namespace pal = kit::palette;

namespace {

// What every window of the menu is built into and bound to.
struct Menu {
    Device& d;
    GameObject& canvas;
    GameObject& uiObject;
    UI_NetworkManager& ui;
};

// The buttons of the menu's front that open its windows.
struct FrontButtons {
    Button &play, &host, &join, &teacher, &help, &about, &settings, &language, &quit;
};

// Opens and closes with a clip played forward and backward.
void Animated(GameObject& window, const char* clip, GameObject& receiver) {
    auto& anim = window.AddComponent<Animation>();
    anim.AddClip({clip,
                  0.3f,
                  false,
                  {{AnimationTrack::Property::Scale, {{0, 0.85f}, {0.3f, 1}}},
                   {AnimationTrack::Property::Alpha, {{0, 0}, {0.3f, 1}}}},
                  {}});
    window.AddComponent<CanvasGroup>();
    RequireReceiver(receiver, menu_op::AnimationHasBeenFinished);
    window.AddComponent<ReverseAnimation>().ReceivedEvent = &receiver;
}

// A question with a Yes that calls `op` on the menu and a Stay that closes it.
GameObject& YesNoWindow(Menu& m, std::string name, Words question, Words yes, const char* op) {
    return CardWindow(
               m.canvas,
               AskCard(std::move(name), std::move(question), Fill(0.06f, 0.38f, 0.94f, 0.62f)),
               {CardButton("Yes", Fill(0.08f, 0.1f, 0.46f, 0.4f), std::move(yes), pal::kBad)
                    .Calls(m.ui, op),
                CardButton("No", Fill(0.54f, 0.1f, 0.92f, 0.4f), {"Stay", "البقاء"}, pal::kPrimary)
                    .Closes()})
        .window;
}

// Title, the player's name, the menu's buttons, and along the bottom help, about, settings,
// languages and quit. On a tall screen the menu is one column, the bottom buttons two by two
// above Quit.
FrontButtons BuildFront(Menu& m) {
    GameObject& canvas = m.canvas;
    Tall(Label(canvas, "Title", Fill(0.1f, 0.8f, 0.9f, 0.95f), "Quillmark", 76, pal::kPrimary),
         Fill(0.05f, 0.84f, 0.95f, 0.94f))
        .bold = true;
    Tall(Tr(Label(canvas, "Subtitle", Fill(0.1f, 0.73f, 0.9f, 0.8f), "The classroom quiz", 28,
                  pal::kMuted),
            "مسابقة الصف"),
         Fill(0.05f, 0.79f, 0.95f, 0.84f));

    Tall(Tr(Label(canvas, "NameCaption", Fill(0.3f, 0.66f, 0.62f, 0.71f), "Your name", 22,
                  pal::kMuted, TextAnchor::MiddleLeft),
            "اسمك"),
         Fill(0.08f, 0.715f, 0.92f, 0.75f));
    InputField& name =
        Tall(Tr(InputBox(canvas, "PlayerName", Fill(0.3f, 0.57f, 0.62f, 0.66f), "Your name", 24),
                "اسمك"),
             Fill(0.08f, 0.65f, 0.66f, 0.71f));
    Bind(name.onEndEdit, m.ui, menu_op::Save_ClientName);
    m.ui.PlayerName_input = &name;
    Button& random = Tall(Tr(TextButton(canvas, "RandomName", Fill(0.63f, 0.57f, 0.72f, 0.66f),
                                        "Random", pal::kAccent, pal::kInk, 22),
                             "عشوائي"),
                          Fill(0.68f, 0.65f, 0.92f, 0.71f));
    Bind(random.onClick, m.ui, menu_op::RandomPlayerName);
    Bind(random.onClick, m.ui, menu_op::Save_ClientName);

    auto menuButton = [&](const char* objectName, Anchors wide, Anchors tall, Words label,
                          Color color) -> Button& {
        return Tall(Tr(TextButton(canvas, objectName, wide, label.english, color), label.arabic),
                    tall);
    };
    Button& play =
        menuButton("PlayButton", Fill(0.33f, 0.47f, 0.67f, 0.55f), Fill(0.1f, 0.545f, 0.9f, 0.605f),
                   {"Play levels", "العب المراحل"}, pal::kPrimary);
    Button& host =
        menuButton("HostButton", Fill(0.33f, 0.38f, 0.67f, 0.46f), Fill(0.1f, 0.47f, 0.9f, 0.53f),
                   {"Host a class game", "استضف لعبة للصف"}, pal::kGood);
    Button& join =
        menuButton("JoinButton", Fill(0.33f, 0.29f, 0.67f, 0.37f), Fill(0.1f, 0.395f, 0.9f, 0.455f),
                   {"Join a class game", "انضم إلى لعبة الصف"}, Color::Rgb(120, 86, 200));
    Button& teacher = menuButton(
        "TeacherButton", Fill(0.33f, 0.2f, 0.67f, 0.28f), Fill(0.1f, 0.32f, 0.9f, 0.38f),
        {"Teacher: questions and reports", "المعلم: الأسئلة والتقارير"}, Color::Rgb(30, 116, 136));

    GameObject& bottom = Tall(Node(canvas, "Bottom", Fill(0.1f, 0.05f, 0.9f, 0.14f)),
                              Fill(0.06f, 0.035f, 0.94f, 0.265f));
    auto bottomButton = [&](const char* objectName, Anchors wide, Anchors tall, Words label,
                            Color color) -> Button& {
        return Tall(Tr(TextButton(bottom, objectName, wide, label.english, color, {1, 1, 1, 1}, 24),
                       label.arabic),
                    tall);
    };
    // Five in a row, 0.184 wide with gaps of 0.02.
    auto slot = [](int i) { return Fill(0.204f * i, 0, 0.204f * i + 0.184f, 1); };
    Button& help = bottomButton("HelpButton", slot(0), Fill(0, 0.7f, 0.48f, 1), {"Help", "مساعدة"},
                                pal::kMuted);
    Button& about = bottomButton("AboutButton", slot(1), Fill(0.52f, 0.7f, 1, 1), {"About", "حول"},
                                 pal::kMuted);
    Button& settings = bottomButton("SettingsButton", slot(2), Fill(0, 0.35f, 0.48f, 0.65f),
                                    {"Settings", "الإعدادات"}, pal::kMuted);
    Button& language = bottomButton("LanguageButton", slot(3), Fill(0.52f, 0.35f, 1, 0.65f),
                                    {"Language", "اللغة"}, pal::kMuted);
    Button& quit = bottomButton("QuitButton", slot(4), Fill(0.26f, 0, 0.74f, 0.3f),
                                {"Quit", "خروج"}, pal::kBad);
    return {play, host, join, teacher, help, about, settings, language, quit};
}

// A level's tile: its number, a lock or a tick, and its counts of questions and lives.
void BuildLevelTile(GameObject& grid, const LevelContent& level, size_t i) {
    const int columns = 7, tallColumns = 4;
    // Darker than the primary blue, so the lives keep a warm colour of their own; a locked tile
    // turns a plain grey that white still reads on.
    const Color tileColor = Color::Rgb(40, 78, 180);
    const Color lockedTint{1, 40.f / 78, 40.f / 180, 0.75f};
    int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    float x0 = col / float(columns), y1 = 1 - row * 0.5f;
    GameObject& b =
        Panel(grid, "Level" + std::to_string(level.level),
              Fill(x0 + 0.008f, y1 - 0.48f, x0 + 1.f / columns - 0.008f, y1), tileColor, 16);
    float tx0 = static_cast<float>(i % tallColumns) / tallColumns;
    float ty1 = 1 - static_cast<float>(i / tallColumns) * 0.25f;
    Tall(b, Fill(tx0 + 0.012f, ty1 - 0.235f, tx0 + 1.f / tallColumns - 0.012f, ty1));
    auto& button = b.AddComponent<Button>();
    button.disabledColor = lockedTint;
    GameObject& image = Node(b, "Image", Fill(0, 0.45f, 1, 1));
    // On a tall screen's shorter tiles, clear of the corner's badge, so that a two-digit
    // number never runs under the lock.
    Tall(Label(image, "Text", Fill(0, 0, 1, 1), "", 48, {1, 1, 1, 1}),
         {{0, 0}, {1, 1}, {-76, 0}, {0, 0}, {0.5f, 0.5f}})
        .bold = true;
    // Open or not, passed or not, told by a sign as well as by the tile's shade.
    GameObject& lockBadge = Panel(image, "Lock", At(1, 1, 32, 32, {-20, -20}), pal::kCard, 16);
    // A padlock: an arch standing on its body.
    GameObject& shackle = Panel(lockBadge, "Shackle", Fill(0.3f, 0.52f, 0.7f, 0.84f), pal::kInk, 7);
    Panel(shackle, "Opening", Fill(0.28f, 0, 0.72f, 0.62f), pal::kCard, 2);
    Panel(lockBadge, "Body", Fill(0.22f, 0.16f, 0.78f, 0.52f), pal::kInk, 3);
    lockBadge.SetActive(false);
    GameObject& passedBadge = Panel(image, "Passed", At(1, 1, 32, 32, {-20, -20}), pal::kCard, 16);
    Label(passedBadge, "Tick", Fill(0, 0, 1, 1), "\u2713", 22, Color::Rgb(20, 110, 60)).bold = true;
    passedBadge.SetActive(false);
    // Each count on a row of its own beside its caption, which gets most of the tile's width.
    Label(b, "Text_questions", Fill(0.02f, 0.245f, 0.36f, 0.45f), "", 24, {1, 1, 1, 1},
          TextAnchor::MiddleRight)
        .bold = true;
    Label(b, "Text_hearts", Fill(0.02f, 0.03f, 0.36f, 0.235f), "", 24, Color::Rgb(255, 226, 130),
          TextAnchor::MiddleRight)
        .bold = true;
    Tr(Label(b, "QuestionsCaption", Fill(0.4f, 0.245f, 0.98f, 0.45f), "questions", 16,
             {1, 1, 1, 0.9f}, TextAnchor::MiddleLeft),
       "أسئلة");
    Tr(Label(b, "HeartsCaption", Fill(0.4f, 0.03f, 0.98f, 0.235f), "lives", 16, {1, 1, 1, 0.9f},
             TextAnchor::MiddleLeft),
       "أرواح");
    auto& item = b.AddComponent<Menu_LevelItem>();
    item.Level = level.level;
    item.maxLives = level.maxLives;
    item.QuestionsCount = static_cast<int32_t>(level.questions.size());
    Bind(button.onClick, item, menu_op::StartGame);
}

// The level window: one button per level, locked until the level before is passed.
void BuildLevelsWindow(Menu& m, Button& open) {
    auto levels = CardWindow(
        m.canvas,
        {"LevelsWindow",
         {"Choose a level", "اختر مرحلة"},
         Fill(0.06f, 0.06f, 0.94f, 0.94f),
         Fill(0.03f, 0.04f, 0.97f, 0.96f)},
        {CardButton("Close", Fill(0.4f, 0.03f, 0.6f, 0.12f), {"Close", "إغلاق"}, pal::kMuted)
             .OnTall(Fill(0.3f, 0.03f, 0.7f, 0.1f))
             .Closes()},
        [&](GameObject& card) {
            GameObject& grid = Node(card, "Grid", Fill(0.03f, 0.16f, 0.97f, 0.82f));
            auto content = LoadLevels(m.d);
            for (size_t i = 0; i < content.size(); ++i) BuildLevelTile(grid, content[i], i);
        });
    BindShowHide(open, levels.window, show_op::Show);
    m.ui.Window_Levels = &levels.window;
}

// A choice as a pair of buttons that call `op` with the choice's name, the one in force filled
// (ShowGameRules, ShowSettings). A label without an Arabic entry reads the same in both.
// The pair shares x0..x1 of the card, 0.02 apart.
void ChoicePair(Menu& m, GameObject& card, const char* name, Anchors span,
                std::pair<const char*, Words> left, std::pair<const char*, Words> right,
                const char* op, std::vector<UI_NetworkManager::RuleChoice>& choices) {
    const std::pair<const char*, Words>* sides[] = {&left, &right};
    const float w = (span.max.x - span.min.x - 0.02f) / 2;
    for (int i = 0; i < 2; ++i) {
        const float x0 = span.min.x + i * (w + 0.02f);
        Button& b = TextButton(card, std::string(name) + (i == 0 ? "A" : "B"),
                               Fill(x0, span.min.y, x0 + w, span.max.y), sides[i]->second.english,
                               Color::Rgb(226, 231, 242), pal::kInk, 20);
        if (!sides[i]->second.arabic.empty()) Tr(b, sides[i]->second.arabic);
        Bind(b.onClick, m.ui, op, {std::string(sides[i]->first)});
        choices.push_back({&b.gameObject(), sides[i]->first});
    }
}

// One rule of the class game as a pair of buttons.
void RuleChoicePair(Menu& m, GameObject& card, const char* name, float y0, float y1,
                    std::pair<const char*, Words> left, std::pair<const char*, Words> right) {
    ChoicePair(m, card, name, Fill(0.08f, y0, 0.92f, y1), std::move(left), std::move(right),
               menu_op::ChooseGameRule, m.ui.RuleChoices);
}

// The questions the game draws from: the create window's line naming them opens, over it, a
// chooser of the data folder's question files with the working bank beside them.
void BuildQuestionsChoice(Menu& m, GameObject& createCard, Button& open) {
    auto chooser = CardWindow(
        m.canvas,
        {"QuestionsFileWindow",
         {"Questions for the game", "أسئلة اللعبة"},
         Fill(0.2f, 0.08f, 0.8f, 0.92f),
         Fill(0.04f, 0.14f, 0.96f, 0.86f)},
        {CardButton("WorkingBank", Fill(0.05f, 0.04f, 0.62f, 0.14f),
                    {"Use the question bank", "استخدم بنك الأسئلة"}, pal::kPrimary)
             .Font(24),
         CardButton("Close", Fill(0.66f, 0.04f, 0.95f, 0.14f), {"Close", "إغلاق"}, pal::kMuted)
             .Font(24)
             .Closes()});
    auto& choice = chooser.window.AddComponent<QuestionsChoice>();
    choice.Window = &chooser.window;
    Bind(chooser.button("WorkingBank").onClick, choice, menu_op::ChooseWorkingBank);
    BuildBrowser(chooser.card, Fill(0.05f, 0.27f, 0.95f, 0.84f), "*.qen", kQuestionsFolder,
                 &chooser.window, menu_op::ChooseQuestionsFile);
    choice.Status = &Label(chooser.card, "Status", Fill(0.05f, 0.16f, 0.95f, 0.26f), "", 20,
                           pal::kBad, TextAnchor::MiddleLeft);

    Tr(Label(createCard, "QuestionsCaption", Fill(0.08f, 0.155f, 0.3f, 0.235f), "Questions", 22,
             pal::kMuted, TextAnchor::MiddleLeft),
       "الأسئلة");
    Button& pick = TextButton(createCard, "QuestionsFile", Fill(0.32f, 0.155f, 0.92f, 0.235f), "",
                              Color::Rgb(226, 231, 242), pal::kInk, 20);
    choice.Chosen = pick.gameObject().GetComponentInChildren<Text>();
    choice.Chosen->oneLine = true;
    BindShowHide(pick, chooser.window, show_op::Show);
    Bind(open.onClick, choice, menu_op::ShowChoice);
    m.ui.Window_QuestionsFile = &chooser.window;
}

// Hosting a class game: its name, the number of players, the game's rules and its questions.
void BuildCreateWindow(Menu& m, Button& open) {
    auto create = CardWindow(
        m.canvas,
        {"CreateWindow",
         {"Host a class game", "استضف لعبة للصف"},
         Fill(0.16f, 0.04f, 0.84f, 0.96f),
         Fill(0.04f, 0.1f, 0.96f, 0.9f),
         Fill(0.05f, 0.89f, 0.95f, 0.98f)},
        {CardButton("Create", Fill(0.08f, 0.04f, 0.46f, 0.13f), {"Create", "إنشاء"}, pal::kGood)
             .Calls(m.ui, menu_op::btn_Create_Server),
         CardButton("Close", Fill(0.54f, 0.04f, 0.92f, 0.13f), {"Close", "إغلاق"}, pal::kMuted)
             .Closes()},
        [&](GameObject& card) {
            Tr(Label(card, "GameNameCaption", Fill(0.08f, 0.83f, 0.92f, 0.88f), "Game name", 22,
                     pal::kMuted, TextAnchor::MiddleLeft),
               "اسم اللعبة");
            m.ui.ServerName_input =
                &Tr(InputBox(card, "GameName", Fill(0.08f, 0.74f, 0.92f, 0.83f), "Game name", 40),
                    "اسم اللعبة");
            Tr(Label(card, "PlayersCaption", Fill(0.08f, 0.66f, 0.6f, 0.72f),
                     "Players, you included", 22, pal::kMuted, TextAnchor::MiddleLeft),
               "عدد اللاعبين، وأنت منهم");
            Text& count = Label(card, "PlayersCount", Fill(0.78f, 0.575f, 0.92f, 0.66f), "30", 34,
                                pal::kPrimary);
            count.bold = true;
            m.ui.numberOfPlayers = &count;
            GameObject& sliderObj = Panel(card, "PlayersSlider", Fill(0.08f, 0.59f, 0.75f, 0.64f),
                                          Color::Rgb(220, 226, 240), 8);
            auto& slider = sliderObj.AddComponent<Slider>();
            slider.wholeNumbers = true;
            slider.SetMaxValue(100);
            slider.SetMinValue(2);
            slider.SetValue(30);
            Bind(slider.onValueChanged, m.ui, menu_op::Slider_PlayersCount, {Ref<Slider>(&slider)});
            RuleChoicePair(m, card, "Answers", 0.495f, 0.57f,
                           {"first", {"First answer takes the question", "أول إجابة تأخذ السؤال"}},
                           {"everyone", {"Everyone answers", "الجميع يجيبون"}});
            RuleChoicePair(m, card, "Teacher", 0.41f, 0.485f,
                           {"teacher_plays", {"The teacher plays", "المعلم يلعب"}},
                           {"teacher_hosts", {"The teacher only hosts", "المعلم يستضيف فقط"}});
            RuleChoicePair(
                m, card, "Scores", 0.325f, 0.4f,
                {"plain_scores", {"Every right answer scores 10", "كل إجابة صحيحة بعشر نقاط"}},
                {"faster_scores",
                 {"Faster right answers score more", "الإجابة الصحيحة الأسرع بنقاط أكثر"}});
            // A tick of its own: students joining from the list or by address are asked for
            // the code, so that a class next door cannot wander in.
            Button& needCode =
                Tr(TextButton(card, "NeedCode", Fill(0.08f, 0.245f, 0.92f, 0.315f),
                              "Students need the code", Color::Rgb(226, 231, 242), pal::kInk, 20),
                   "يحتاج الطلاب إلى الرمز");
            Bind(needCode.onClick, m.ui, menu_op::ChooseGameRule, {std::string("need_code")});
            m.ui.RuleChoices.push_back({&needCode.gameObject(), "need_code"});
        });
    Bind(open.onClick, m.ui, menu_op::btn_Host);
    m.ui.Public_Server_Create = &create.window;
    BuildQuestionsChoice(m, create.card, open);
}

// Joining one: the games found on the network, or an address typed in.
void BuildJoinWindow(Menu& m, Button& open) {
    auto join = CardWindow(
        m.canvas, {"JoinWindow", {"Join a class game", "انضم إلى لعبة الصف"}},
        {CardButton("Close", Fill(0.35f, 0.05f, 0.65f, 0.17f), {"Close", "إغلاق"}, pal::kMuted)
             .Closes()},
        [&](GameObject& card) {
            // On a phone the address gets a row of its own, wide enough for a whole join code.
            GameObject& games = Tall(Panel(card, "Games", Fill(0.06f, 0.38f, 0.94f, 0.82f),
                                           Color::Rgb(240, 243, 250), 12),
                                     Fill(0.06f, 0.49f, 0.94f, 0.82f));
            m.ui.Text_NoGames =
                &Tr(Label(games, "Empty", Fill(0, 0, 1, 1), "No games found yet", 22, pal::kMuted),
                    "لم يُعثر على ألعاب بعد")
                     .gameObject();
            GameObject& gameRow =
                TextButton(games, "GameRow", Fill(0, 0, 1, 1), "", pal::kPrimary, {1, 1, 1, 1}, 24)
                    .gameObject();
            gameRow.GetComponentInChildren<Text>()->oneLine = true;
            ListView list = ScrollList(games, gameRow, 56);
            m.ui.GamesList.DataPanel = list.content;
            m.ui.GamesList.CloneButton = list.row->GetComponent<RectTransform>();
            m.ui.GamesList.ScrollBarData = list.bar;
            Button& refresh = Tall(Tr(TextButton(card, "Refresh", Fill(0.06f, 0.25f, 0.29f, 0.35f),
                                                 "Find games", pal::kPrimary, {1, 1, 1, 1}, 24),
                                      "ابحث عن الألعاب"),
                                   Fill(0.06f, 0.38f, 0.94f, 0.46f));
            Bind(refresh.onClick, m.ui, menu_op::btn_RefreshServerList);
            InputField& address =
                Tall(Tr(InputBox(card, "Address", Fill(0.31f, 0.25f, 0.79f, 0.35f), "Address", 64),
                        "العنوان"),
                     Fill(0.06f, 0.25f, 0.7f, 0.34f));
            m.ui.InputField_ServerIP = &address;
            Button& go = Tall(Tr(TextButton(card, "Join", Fill(0.81f, 0.25f, 0.94f, 0.35f), "Join",
                                            pal::kGood, {1, 1, 1, 1}, 24),
                                 "انضمام"),
                              Fill(0.72f, 0.25f, 0.94f, 0.34f));
            Bind(go.onClick, m.ui, menu_op::Connect_To_Server, {Ref<InputField>(&address)});
        });
    Bind(open.onClick, m.ui, menu_op::btn_Join);
    m.ui.Public_Client_Join = &join.window;
}

// The waiting window's header: the game's name as its title, the address and the code in large
// type, the host's name and the count of players.
void BuildWaitHeader(Menu& m, GameObject& card) {
    Text& status = Tall(Tr(Label(card, "Status", Fill(0.03f, 0.855f, 0.97f, 0.9f),
                                 "Waiting for players", 24, pal::kInk),
                           "في انتظار اللاعبين"),
                        Fill(0.04f, 0.885f, 0.96f, 0.93f));
    const Color code = Color::Rgb(30, 70, 170);
    Text& serverIp = Tall(Label(card, "ServerIP", Fill(0.03f, 0.765f, 0.5f, 0.855f), "", 40, code),
                          Fill(0.04f, 0.835f, 0.96f, 0.885f));
    serverIp.bold = true;
    Text& joinCode =
        Tall(Tr(Label(card, "JoinCode", Fill(0.5f, 0.765f, 0.97f, 0.855f), "", 40, code), ""),
             Fill(0.04f, 0.785f, 0.96f, 0.835f));
    joinCode.bold = true;
    Text& hostName =
        Tall(Label(card, "HostName", Fill(0.03f, 0.765f, 0.97f, 0.855f), "", 32, pal::kInk),
             Fill(0.04f, 0.785f, 0.96f, 0.885f));
    hostName.gameObject().SetActive(false);
    Text& playersCount = Tall(Label(card, "PlayersCount", Fill(0.03f, 0.715f, 0.97f, 0.765f), "",
                                    26, pal::kInk, TextAnchor::MiddleLeft),
                              Fill(0.04f, 0.745f, 0.96f, 0.785f));
    playersCount.bold = true;
    m.ui.Text_WaitStatus = &status;
    m.ui.Text_ServerIP = &serverIp;
    m.ui.Text_JoinCode = &joinCode;
    m.ui.Text_HostName = &hostName;
    m.ui.Text_PlayersCount = &playersCount;
}

const Anchors kGridArea = Fill(0.03f, 0.13f, 0.97f, 0.71f),
              kTallGridArea = Fill(0.04f, 0.095f, 0.96f, 0.74f);

// The joined names in a grid.
void BuildPlayersGrid(Menu& m, GameObject& card) {
    GameObject& players =
        Tall(Panel(card, "Players", kGridArea, Color::Rgb(240, 243, 250), 12), kTallGridArea);
    // A cell of the grid: the name, and on the host a small remove button at its end. The
    // button is a template of its own, copied into the host's rows only: a student's device holds
    // a row for every player and never removes anyone.
    GameObject& playerRow = Panel(players, "PlayerRow", Fill(0, 0, 1, 1), pal::kCard, 8);
    // Every name at one size: a long one is cut rather than drawn smaller.
    Label(playerRow, "Name", Fill(0.04f, 0, 0.8f, 1), "", 20, pal::kInk, TextAnchor::MiddleLeft)
        .oneLine = true;
    GameObject& removeCell = TextButton(players, "Remove", Fill(0.82f, 0.1f, 0.98f, 0.9f), "\u2715",
                                        Color::Rgb(176, 36, 36), {1, 1, 1, 1}, 20)
                                 .gameObject();
    removeCell.SetActive(false);
    ListView list = ScrollList(players, playerRow, 34);
    m.ui.Players_WideColumns = 6;
    m.ui.Players_TallColumns = 3;
    m.ui.PlayersList.Players_ColumnGap = 6;
    m.ui.PlayersList.Players_DataPanel = list.content;
    m.ui.PlayersList.Players_CloneButton = list.row->GetComponent<RectTransform>();
    m.ui.PlayersList.Players_ScrollBarData = list.bar;
    m.ui.Players_RemoveButton = &removeCell;
}

// The table of the players' data (id and name), shown instead of the grid on request.
GameObject& BuildPlayersTable(GameObject& card) {
    GameObject& frame =
        Tall(Panel(card, "PlayersTable", kGridArea, Color::Rgb(240, 243, 250), 12), kTallGridArea);
    frame.SetActive(false);
    GameObject& row = Panel(frame, "TableRow", Fill(0, 0, 1, 1), pal::kCard, 10);
    Label(row, "Id", Fill(0.03f, 0, 0.16f, 1), "", 24, Color::Rgb(30, 70, 170));
    Label(row, "Name", Fill(0.18f, 0, 0.97f, 1), "", 24, pal::kInk, TextAnchor::MiddleLeft);
    // The refresh button has a strip of its own above the rows.
    GameObject& view = Node(frame, "View", Fill(0, 0, 1, 0.86f));
    ListView list = ScrollList(view, row, 40);
    auto& table = frame.AddComponent<PlayersTable>();
    table.DataPanel = list.content;
    table.CloneButton = list.row->GetComponent<RectTransform>();
    table.ScrollBarData = list.bar;
    Button& refresh = Tall(Tr(TextButton(frame, "Refresh", Fill(0.7f, 0.875f, 0.98f, 0.985f),
                                         "Refresh", pal::kPrimary, {1, 1, 1, 1}, 22),
                              "تحديث"),
                           Fill(0.6f, 0.905f, 0.98f, 0.99f));
    Bind(refresh.onClick, table, menu_op::btn_RefreshList);
    return frame;
}

// Students in a browser: the address to type and its QR code, beside the grid while the host's
// web port serves (the program shows it and narrows the grid).
void BuildWebJoin(GameObject& card) {
    GameObject& panel = Tall(
        Panel(card, "WebJoin", Fill(0.72f, 0.13f, 0.97f, 0.71f), Color::Rgb(240, 243, 250), 12),
        Fill(0.04f, 0.095f, 0.96f, 0.42f));
    panel.SetActive(false);
    Tr(Label(panel, "Hint", Fill(0.03f, 0.91f, 0.97f, 0.99f), "Or join in a browser", 22,
             pal::kInk),
       "أو انضم من المتصفح");
    Label(panel, "Address", Fill(0.03f, 0.8f, 0.97f, 0.91f), "", 30, Color::Rgb(30, 70, 170)).bold =
        true;
    auto& qr = Node(panel, "Code", Fill(0.03f, 0.02f, 0.97f, 0.79f)).AddComponent<RawImage>();
    qr.color = Color::Rgb(0, 0, 0);
    qr.raycastTarget = false;
}

// The lobby's waiting window, made to be read off a projector; start, the table and the way out
// along the bottom.
void BuildWaitWindow(Menu& m) {
    auto wait = CardWindow(m.canvas, {"WaitWindow",
                                      {"Waiting for players", "في انتظار اللاعبين"},
                                      Fill(0.015f, 0.02f, 0.985f, 0.98f),
                                      Fill(0.02f, 0.015f, 0.98f, 0.985f),
                                      Fill(0.03f, 0.9f, 0.97f, 0.985f),
                                      40,
                                      Fill(0.04f, 0.93f, 0.99f, 0.99f)});
    BuildWaitHeader(m, wait.card);
    BuildPlayersGrid(m, wait.card);
    GameObject& table = BuildPlayersTable(wait.card);
    BuildWebJoin(wait.card);
    AddCardButtons(
        wait, {CardButton("TableButton", Fill(0.35f, 0.02f, 0.65f, 0.115f),
                          {"Players table", "جدول اللاعبين"}, pal::kMuted)
                   .Font(24)
                   .OnTall(Fill(0.355f, 0.015f, 0.645f, 0.08f)),
               CardButton("Start", Fill(0.03f, 0.02f, 0.33f, 0.115f), {"Start", "ابدأ"}, pal::kGood)
                   .OnTall(Fill(0.04f, 0.015f, 0.33f, 0.08f))
                   .Calls(m.ui, menu_op::btn_StartGame),
               CardButton("Disconnect", Fill(0.67f, 0.02f, 0.97f, 0.115f),
                          {"Disconnect", "قطع الاتصال"}, pal::kBad)
                   .Font(24)
                   .OnTall(Fill(0.67f, 0.015f, 0.96f, 0.08f))
                   .Calls(m.ui, menu_op::btn_Disconnect),
               CardButton("ShutDown", Fill(0.67f, 0.02f, 0.97f, 0.115f),
                          {"Close the game", "إنهاء اللعبة"}, pal::kBad)
                   .Font(24)
                   .OnTall(Fill(0.67f, 0.015f, 0.96f, 0.08f))
                   .Calls(m.ui, menu_op::btn_ShutDownServer)});
    BindShowHide(wait.button("TableButton"), table, show_op::Toggle);
    wait.button("ShutDown").gameObject().SetActive(false);
    m.ui.Public_Server_WaitToStart = &wait.window;
    m.ui.Text_GameName = &wait.title;
    wait.title.oneLine = true;  // a long game name is cut, not shrunk to a footnote
    m.ui.StartGameBtn = &wait.button("Start");
    m.ui.btn_DisconnectObject = &wait.button("Disconnect").gameObject();
    m.ui.btn_ShutDownServerObject = &wait.button("ShutDown").gameObject();
}

// The player's own choices, each kept the moment it is made: the name, the sound, the language
// and full screen.
void BuildSettingsWindow(Menu& m, Button& open) {
    auto settings = CardWindow(
        m.canvas,
        {"SettingsWindow",
         {"Settings", "الإعدادات"},
         Fill(0.16f, 0.04f, 0.84f, 0.96f),
         Fill(0.04f, 0.1f, 0.96f, 0.9f),
         Fill(0.05f, 0.89f, 0.95f, 0.98f)},
        {CardButton("Close", Fill(0.3f, 0.04f, 0.7f, 0.14f), {"Close", "إغلاق"}, pal::kMuted)
             .Closes()},
        [&](GameObject& card) {
            // A form: each row's caption, then its control.
            auto caption = [&](const char* name, float y0, Words text) {
                Tr(Label(card, name, Fill(0.08f, y0, 0.3f, y0 + 0.1f), text.english, 22,
                         pal::kMuted, TextAnchor::MiddleLeft),
                   text.arabic);
            };
            caption("NameCaption", 0.74f, {"Your name", "اسمك"});
            InputField& name =
                Tr(InputBox(card, "PlayerName", Fill(0.32f, 0.74f, 0.92f, 0.84f), "Your name", 24),
                   "اسمك");
            Bind(name.onEndEdit, m.ui, menu_op::Save_SettingsName);
            m.ui.Settings_PlayerName = &name;
            caption("VolumeCaption", 0.605f, {"Volume", "مستوى الصوت"});
            GameObject& sliderObj = Panel(card, "VolumeSlider", Fill(0.32f, 0.63f, 0.76f, 0.68f),
                                          Color::Rgb(220, 226, 240), 8);
            auto& slider = sliderObj.AddComponent<Slider>();
            slider.wholeNumbers = true;
            slider.SetMaxValue(100);
            slider.SetValueWithoutNotify(100);
            Bind(slider.onValueChanged, m.ui, menu_op::Slider_SoundVolume, {Ref<Slider>(&slider)});
            m.ui.Settings_Volume = &slider;
            Text& value = Label(card, "VolumeValue", Fill(0.78f, 0.605f, 0.92f, 0.705f), "100%", 30,
                                pal::kPrimary);
            value.bold = true;
            m.ui.Text_SoundVolume = &value;
            auto pair = [&](const char* row, float y0, Words text,
                            std::pair<const char*, Words> left,
                            std::pair<const char*, Words> right) {
                caption((std::string(row) + "Caption").c_str(), y0, std::move(text));
                ChoicePair(m, card, row, Fill(0.32f, y0, 0.92f, y0 + 0.1f), std::move(left),
                           std::move(right), menu_op::ChooseSetting, m.ui.SettingChoices);
            };
            pair("Sound", 0.47f, {"Sound", "الصوت"}, {"sound_on", {"On", "مسموع"}},
                 {"sound_muted", {"Muted", "مكتوم"}});
            // Each language by its own name, in either interface.
            pair("Language", 0.335f, {"Language", "اللغة"}, {"english", {"English", ""}},
                 {"arabic", {"العربية", ""}});
            pair("Screen", 0.2f, {"Screen", "الشاشة"}, {"windowed", {"In a window", "في نافذة"}},
                 {"full_screen", {"Full screen", "ملء الشاشة"}});
        });
    Bind(open.onClick, m.ui, menu_op::btn_Settings);
    m.ui.Window_Settings = &settings.window;
}

void BuildHelpWindow(Menu& m, Button& open) {
    auto help = CardWindow(
        m.canvas, {"HelpWindow", {"How to play", "طريقة اللعب"}},
        {CardButton("Close", Fill(0.35f, 0.04f, 0.65f, 0.16f), {"Close", "إغلاق"}, pal::kMuted)
             .Closes()},
        [](GameObject& card) {
            Tr(Label(card, "Body", Fill(0.06f, 0.2f, 0.94f, 0.82f),
                     "Levels: answer before the time runs out. A right answer gives 10 points; a "
                     "wrong answer "
                     "or a time-out takes 10 points and a life. Pass a level to open the next "
                     "one.\n\n"
                     "Class game: the teacher hosts, the students join from the list of games or "
                     "by the address shown in the lobby. The first answer takes the question for "
                     "everyone.",
                     22, pal::kInk, TextAnchor::UpperLeft),
               "المراحل: أجب قبل انتهاء الوقت. الإجابة الصحيحة تمنحك 10 نقاط، والإجابة الخاطئة أو "
               "انتهاء الوقت يخصم 10 نقاط وروحاً واحدة. اجتز المرحلة لتفتح التي تليها.\n\n"
               "لعبة الصف: يستضيف المعلم اللعبة، وينضم الطلاب من قائمة الألعاب أو بالعنوان الظاهر "
               "في الردهة. أول إجابة تحسم السؤال للجميع.");
        });
    BindShowHide(open, help.window, show_op::Show);
    m.ui.Window_Help = &help.window;
}

// What the game is, its version and the log file that a teacher sends when something went
// wrong, and the links.
void BuildAboutWindow(Menu& m, Button& open) {
    auto about = CardWindow(
        m.canvas, {"AboutWindow", {"About Quillmark", "حول كويلمارك"}},
        {CardButton("Website", Fill(0.06f, 0.2f, 0.48f, 0.32f), {"Website", "الموقع"},
                    pal::kPrimary)
             .Font(24)
             .Calls(m.ui, menu_op::OpenUrl, {m.d.settings().GetString(kWebUrlKey, kDefaultWebUrl)}),
         CardButton("Email", Fill(0.52f, 0.2f, 0.94f, 0.32f), {"E-mail support", "راسل الدعم"},
                    pal::kPrimary)
             .Font(24)
             .Calls(m.ui, menu_op::SendEmail),
         CardButton("Close", Fill(0.35f, 0.04f, 0.65f, 0.16f), {"Close", "إغلاق"}, pal::kMuted)},
        [&](GameObject& card) {
            Tr(Label(card, "Body", Fill(0.06f, 0.5f, 0.94f, 0.82f),
                     "Quillmark is a quiz game for classrooms. The teacher hosts a game on the "
                     "school network, "
                     "the students join from their devices, and the first to answer takes the "
                     "question. It works offline, with no server anywhere.",
                     22, pal::kInk, TextAnchor::UpperLeft),
               "كويلمارك لعبة مسابقات للفصول الدراسية. يستضيف المعلم لعبة على شبكة المدرسة، وينضم "
               "الطلاب من أجهزتهم، ومن يجب أولاً يحسم السؤال. تعمل دون اتصال بالإنترنت ومن غير أي "
               "خادم.");
            const std::string& logFile = m.d.Statics<AboutDetails>().logFile;
            std::string details = std::string("Version ") + kVersion,
                        detailsAr = std::string("الإصدار ") + kVersion;
            if (!logFile.empty()) {
                details += "\nLog file, to send when something went wrong: " + logFile;
                // The mark keeps the path's leading slash at its left end in a right-to-left line.
                detailsAr += "\nملف السجل، لإرساله عند حدوث مشكلة: \u200E" + logFile;
            }
            Tr(Label(card, "Details", Fill(0.06f, 0.35f, 0.94f, 0.5f), details, 18, pal::kInk,
                     TextAnchor::UpperLeft),
               detailsAr);
        });
    Animated(about.window, "about_window", m.uiObject);
    const Args window = {Ref<GameObject>(&about.window)};
    Bind(open.onClick, m.ui, menu_op::Active_Disactive_about, window);
    Bind(about.button("Close").onClick, m.ui, menu_op::Active_Disactive_about, window);
    m.ui.Window_About = &about.window;
}

// A language's button: its flag, its name, and a tick while it is the one in use.
void BuildLanguageButton(Menu& m, GameObject& card, LanguagesManager& manager, GameObject& panel,
                         int32_t i) {
    const char* names[kLanguageCount] = {"English", "العربية"};
    Button& b =
        TextButton(card, i == kEnglish ? "English" : "Arabic",
                   Fill(0.1f, 0.56f - 0.26f * i, 0.9f, 0.78f - 0.26f * i), names[i], pal::kPrimary);
    auto& icon =
        Node(b.gameObject(), "Icon", Fill(0.04f, 0.15f, 0.2f, 0.85f)).AddComponent<RawImage>();
    icon.texture = m.d.resources().Texture(i == kEnglish ? "IconLanguageEn" : "IconLanguageAr");
    icon.raycastTarget = false;
    auto* label = b.gameObject().Find("Text")->GetComponent<RectTransform>();
    label->anchorMin.x = 0.22f;  // clear of the icon and of the mark
    label->anchorMax.x = 0.82f;
    // A tick on the language in use: its entry is the tick in that language only.
    std::vector<std::string> mark(kLanguageCount);
    mark[static_cast<size_t>(i)] = "\u2713";
    Text& current =
        Label(b.gameObject(), "Current", Fill(0.84f, 0.1f, 0.97f, 0.9f), "", 34, {1, 1, 1, 1});
    current.bold = true;
    current.gameObject().AddComponent<ChangeLanguage>().Languages = std::move(mark);
    manager.LanguegesIcons.push_back(icon.texture);
    Bind(b.onClick, manager, menu_op::ChangeAppLanguage, {i});
    Bind(b.onClick, m.ui, menu_op::Active_Disactive_language, {Ref<GameObject>(&panel)});
}

void BuildLanguagePanel(Menu& m, Button& open) {
    auto languages = CardWindow(m.canvas, {"LanguagePanel",
                                           {"Language", "اللغة"},
                                           Fill(0.3f, 0.2f, 0.7f, 0.8f),
                                           Fill(0.1f, 0.3f, 0.9f, 0.7f)});
    Animated(languages.window, "language_panel", m.uiObject);
    auto& manager = m.d.CreateObject("LanguagesManager").AddComponent<LanguagesManager>();
    manager.LanguageID = LanguageFromLocale();
    for (int32_t i = 0; i < kLanguageCount; ++i)
        BuildLanguageButton(m, languages.card, manager, languages.window, i);
    const Args panel = {Ref<GameObject>(&languages.window)};
    AddCardButtons(languages, {CardButton("Close", Fill(0.3f, 0.05f, 0.7f, 0.2f),
                                          {"Close", "إغلاق"}, pal::kMuted)
                                   .Calls(m.ui, menu_op::Active_Disactive_language, panel)});
    auto& icon =
        Node(open.gameObject(), "Icon", Fill(0.03f, 0.18f, 0.3f, 0.82f)).AddComponent<RawImage>();
    // The label keeps clear of the icon.
    open.gameObject().Find("Text")->GetComponent<RectTransform>()->anchorMin.x = 0.28f;
    icon.raycastTarget = false;
    manager.LanguageButton = &icon;
    Bind(open.onClick, m.ui, menu_op::Active_Disactive_language, panel);
    m.ui.Panel_language = &languages.window;
}

// A message: its text and OK over the card rather than in it.
void BuildMessageWindow(Menu& m) {
    GameObject& message = Panel(m.canvas, "MessageWindow", Fill(0, 0, 1, 1), pal::kShade, 0);
    message.SetActive(false);
    Tall(Panel(message, "Card", Fill(0.25f, 0.3f, 0.75f, 0.7f), pal::kCard, 22),
         Fill(0.05f, 0.36f, 0.95f, 0.64f));
    Tall(Label(message, "Message", Fill(0.28f, 0.45f, 0.72f, 0.67f), "", 28, pal::kInk),
         Fill(0.09f, 0.46f, 0.91f, 0.62f));
    Button& ok = Tr(
        TextButton(message, "OK", Fill(0.42f, 0.33f, 0.58f, 0.43f), "OK", pal::kPrimary), "حسناً");
    BindShowHide(Tall(ok, Fill(0.3f, 0.38f, 0.7f, 0.44f)), message, show_op::Hide);
    m.ui.Window_Message = &message;
}

// While a join is under way; Cancel gives up on it.
void BuildConnectingWindow(Menu& m) {
    auto connecting = CardWindow(
        m.canvas,
        {"ConnectingWindow",
         {"Joining a class game", "الانضمام إلى لعبة الصف"},
         Fill(0.25f, 0.32f, 0.75f, 0.68f),
         Fill(0.05f, 0.36f, 0.95f, 0.64f),
         // Tall enough for Arabic's letters below the line.
         Fill(0.05f, 0.8f, 0.95f, 0.98f)},
        {CardButton("Cancel", Fill(0.3f, 0.1f, 0.7f, 0.36f), {"Cancel", "إلغاء"}, pal::kMuted)
             .Calls(m.ui, menu_op::btn_CancelConnect)},
        [&](GameObject& card) {
            m.ui.Text_Connecting =
                &Label(card, "Address", Fill(0.06f, 0.44f, 0.94f, 0.78f), "", 28, pal::kInk);
        });
    m.ui.Window_Connecting = &connecting.window;
}

// The host wants the join code: why, the code's field and Join with it.
void BuildCodeWindow(Menu& m) {
    auto ask = CardWindow(
        m.canvas,
        {"CodeWindow",
         {"Join code", "رمز الانضمام"},
         Fill(0.22f, 0.26f, 0.78f, 0.74f),
         Fill(0.04f, 0.3f, 0.96f, 0.7f),
         Fill(0.05f, 0.84f, 0.95f, 0.98f)},
        {CardButton("Close", Fill(0.54f, 0.06f, 0.92f, 0.24f), {"Close", "إغلاق"}, pal::kMuted)
             .Closes()},
        [&](GameObject& card) {
            m.ui.Text_CodeAsk =
                &Label(card, "Ask", Fill(0.06f, 0.56f, 0.94f, 0.82f), "", 24, pal::kInk);
            InputField& code =
                Tr(InputBox(card, "Code", Fill(0.06f, 0.31f, 0.94f, 0.5f), "Code", 32), "الرمز");
            m.ui.InputField_Code = &code;
            Button& go = Tr(TextButton(card, "Join", Fill(0.08f, 0.06f, 0.46f, 0.24f), "Join",
                                       pal::kGood, {1, 1, 1, 1}, 28),
                            "انضمام");
            Bind(go.onClick, m.ui, menu_op::JoinWithCode, {Ref<InputField>(&code)});
        });
    m.ui.Window_Code = &ask.window;
}

// The cover shown while a timed step is pending.
void BuildBlackScreen(Menu& m) {
    GameObject& black = Node(m.canvas, "BlackScreen", Fill(0, 0, 1, 1));
    black.AddComponent<RawImage>().color = {0, 0, 0, 1};
    black.SetActive(false);
    m.ui.Window_BlackScreen = &black;
}

}  // namespace

void BuildMainMenu(Device& d) {
    GameObject& canvas = d.CreateObject("Canvas");
    canvas.AddComponent<RectTransform>().Stretch();
    canvas.AddComponent<RawImage>().color = pal::kBackground;
    GameObject& uiObject = d.CreateObject("UI_NetworkManager");
    auto& ui = uiObject.AddComponent<UI_NetworkManager>();
    // The connection manager outlives the menu; the lobby endpoint does not.
    GameObject& managerObj = d.CreateObject("NetworkManager");
    managerObj.AddComponent<NetworkManager>();
    managerObj.AddComponent<Scene_Loaded>();
    // The quiz's calls can arrive while a student's game scene is still loading: they are held
    // until its controller registers, and must decode meanwhile.
    RegisterQuizRecords(net::Net(d).argTypes());
    d.CreateObject("Network_Send_Receive").AddComponent<Network_Send_Receive>();

    Menu m{d, canvas, uiObject, ui};
    FrontButtons front = BuildFront(m);
    BuildLevelsWindow(m, front.play);
    BuildCreateWindow(m, front.host);
    BuildJoinWindow(m, front.join);
    BuildWaitWindow(m);
    BuildHelpWindow(m, front.help);
    BuildSettingsWindow(m, front.settings);
    BuildAboutWindow(m, front.about);
    BuildLanguagePanel(m, front.language);
    BuildMessageWindow(m);
    BuildConnectingWindow(m);
    BuildCodeWindow(m);
    // Before the waiting window closes a running game: the host closes it, a student leaves it.
    GameObject& leave = YesNoWindow(m, "LeaveConfirm", {"Close the game?", "هل تريد إنهاء اللعبة؟"},
                                    {"Close it", "إنهاء"}, menu_op::btn_LeaveYes);
    ui.Window_LeaveConfirm = &leave;
    ui.LeaveConfirm_Text = leave.Find("Card")->Find("Title")->GetComponent<Text>();
    BuildBlackScreen(m);
    GameObject& confirm =
        YesNoWindow(m, "QuitConfirm", {"Quit Quillmark?", "هل تريد الخروج من كويلمارك؟"},
                    {"Quit", "خروج"}, menu_op::btn_Quit);
    BindShowHide(front.quit, confirm, show_op::Show);
    ui.Window_QuitConfirm = &confirm;
    BindShowHide(front.teacher, BuildTeacherScreens(d, canvas, ui), show_op::Show);

    d.CreateObject("SoundManager").AddComponent<CreateSoundManager>();
    AddDeviceServices(d);
}

}  // namespace qm
