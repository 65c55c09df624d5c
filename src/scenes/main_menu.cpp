// The main menu scene "MainMenu": the player's name, the level window, the class-game windows,
// help, about, languages and the quit confirmation.
#include "lan/network_manager.h"
#include "lan/players_table.h"
#include "menu/ui_network_manager.h"
#include "net/network.h"
#include "quillmark_version.h"
#include "quiz/levels.h"
#include "quiz/quiz_records.h"
#include "scenes/game.h"
#include "scenes/teacher_screens.h"
#include "scenes/ui_kit.h"
#include "services/languages.h"
#include "services/sounds.h"
#include "services/window_animation.h"

namespace qm {

using namespace kit;
namespace pal = kit::palette;

namespace {

// Opens and closes with a clip played forward and backward.
void Animated(GameObject& window, const char* clip, GameObject& receiver) {
    // Scale and alpha run over the same 0.3 seconds, from 0.85 of full size and fully clear to
    // full size and opaque. Both tracks must end at 1, or the open window would stay small or
    // see-through.
    auto& anim = window.AddComponent<Animation>();
    anim.AddClip({clip,
                  0.3f,
                  false,
                  {{AnimationTrack::Property::Scale, {{0, 0.85f}, {0.3f, 1}}},
                   {AnimationTrack::Property::Alpha, {{0, 0}, {0.3f, 1}}}},
                  {}});
    window.AddComponent<CanvasGroup>();
    // The receiver is the object that hears from the animation; both callers pass the one that
    // carries ui, which also opens and closes these windows.
    window.AddComponent<ReverseAnimation>().ReceivedEvent = &receiver;
}

// A question with a Yes that calls method on target and a Stay that closes it.
GameObject& YesNoWindow(GameObject& canvas, std::string name, std::string title, std::string arabic,
                        std::string yes, std::string yesArabic, Component& target,
                        const char* method) {
    GameObject& w = AskWindow(canvas, std::move(name), std::move(title), std::move(arabic),
                              Fill(0.06f, 0.38f, 0.94f, 0.62f));
    // The card is found by name and used unchecked, so AskWindow must go on making a child called
    // Card.
    GameObject& card = *w.Find("Card");
    // Yes calls the method and nothing else: closing the window, where that is needed, is left to
    // the target. Stay is the opposite and hides the window without telling the target.
    Tr(TextButton(card, "Yes", Fill(0.08f, 0.1f, 0.46f, 0.4f), std::move(yes), pal::kBad),
       std::move(yesArabic))
        .onClick.AddCall(target, method);
    BindShowHide(
        Tr(TextButton(card, "No", Fill(0.54f, 0.1f, 0.92f, 0.4f), "Stay", pal::kPrimary), "البقاء"),
        w, "Hide");
    return w;
}

}  // namespace

// Builds the scene in one pass: the canvas and the components behind the menu, then the windows
// with their buttons, then the pointers through which ui reaches what it has to change later. A
// button holds its target and a method name as text, so a method renamed in its class must be
// renamed here too; the compiler does not compare them. A target or window has to exist before a
// button is bound to it, which fixes much of the order below.
void BuildMainMenu(Device& d) {
    GameObject& canvas = d.CreateObject("Canvas");
    canvas.AddComponent<RectTransform>().Stretch();
    canvas.AddComponent<RawImage>().color = pal::kBackground;
    GameObject& uiObject = d.CreateObject("UI_NetworkManager");
    // Made before the widgets because their clicks are bound to it. Its own pointers are filled in
    // at the very end, so nothing in between may count on them.
    auto& ui = uiObject.AddComponent<UI_NetworkManager>();
    // The connection manager outlives the menu; the lobby endpoint does not.
    GameObject& managerObj = d.CreateObject("NetworkManager");
    managerObj.AddComponent<NetworkManager>();
    managerObj.AddComponent<Scene_Loaded>();
    // The quiz's calls can arrive while a student's game scene is still loading: they are held
    // until its controller registers, and must decode meanwhile.
    RegisterQuizRecords(net::Net(d).argTypes());
    d.CreateObject("Network_Send_Receive").AddComponent<Network_Send_Receive>();

    // Fill takes left, bottom, right and top as fractions of the parent, counted from its lower
    // left corner: the title spans 0.1 to 0.9 of the width and 0.8 to 0.95 of the height.
    Label(canvas, "Title", Fill(0.1f, 0.8f, 0.9f, 0.95f), "Quillmark", 76, pal::kPrimary).bold =
        true;
    // Tr attaches the Arabic text and gives the widget back, which is why it can wrap a Label or a
    // button in place.
    Tr(Label(canvas, "Subtitle", Fill(0.1f, 0.73f, 0.9f, 0.8f), "The classroom quiz", 28,
             pal::kMuted),
       "مسابقة الصف");

    Tr(Label(canvas, "NameCaption", Fill(0.3f, 0.66f, 0.62f, 0.71f), "Your name", 22, pal::kMuted,
             TextAnchor::MiddleLeft),
       "اسمك");
    InputField& name = Tr(
        InputBox(canvas, "PlayerName", Fill(0.3f, 0.57f, 0.62f, 0.66f), "Your name", 24), "اسمك");
    name.onEndEdit.AddCall(ui, "Save_ClientName");
    Button& random = Tr(TextButton(canvas, "RandomName", Fill(0.63f, 0.57f, 0.72f, 0.66f), "Random",
                                   pal::kAccent, pal::kInk, 22),
                        "عشوائي");
    random.onClick.AddCall(ui, "RandomPlayerName");
    // The save is added after the random pick, so that it is the new name that gets stored.
    random.onClick.AddCall(ui, "Save_ClientName");

    // The four main buttons are each 0.08 high with 0.01 between them, from 0.55 down to 0.2.
    // Another button needs the whole stack moved, here and in the tall layout below.
    Button& play = Tr(TextButton(canvas, "PlayButton", Fill(0.33f, 0.47f, 0.67f, 0.55f),
                                 "Play levels", pal::kPrimary),
                      "العب المراحل");
    Button& host = Tr(TextButton(canvas, "HostButton", Fill(0.33f, 0.38f, 0.67f, 0.46f),
                                 "Host a class game", pal::kGood),
                      "استضف لعبة للصف");
    Button& join = Tr(TextButton(canvas, "JoinButton", Fill(0.33f, 0.29f, 0.67f, 0.37f),
                                 "Join a class game", Color::Rgb(120, 86, 200)),
                      "انضم إلى لعبة الصف");
    Button& teacher = Tr(TextButton(canvas, "TeacherButton", Fill(0.33f, 0.2f, 0.67f, 0.28f),
                                    "Teacher: questions and reports", Color::Rgb(30, 116, 136)),
                         "المعلم: الأسئلة والتقارير");

    // The row is a node of its own, so its buttons are placed in fractions of the row: Help takes
    // 0.23 of a row that is 0.64 of the canvas wide, about 0.15 of the canvas.
    GameObject& bottom = Node(canvas, "Bottom", Fill(0.18f, 0.05f, 0.82f, 0.14f));
    Button& help = Tr(TextButton(bottom, "HelpButton", Fill(0, 0, 0.23f, 1), "Help", pal::kMuted,
                                 {1, 1, 1, 1}, 24),
                      "مساعدة");
    Button& about = Tr(TextButton(bottom, "AboutButton", Fill(0.257f, 0, 0.487f, 1), "About",
                                  pal::kMuted, {1, 1, 1, 1}, 24),
                       "حول");
    Button& language = Tr(TextButton(bottom, "LanguageButton", Fill(0.513f, 0, 0.743f, 1),
                                     "Language", pal::kMuted, {1, 1, 1, 1}, 24),
                          "اللغة");
    Button& quit = Tr(
        TextButton(bottom, "QuitButton", Fill(0.77f, 0, 1, 1), "Quit", pal::kBad, {1, 1, 1, 1}, 24),
        "خروج");

    // On a tall screen the menu is one column, the bottom buttons two by two.
    Tall(*canvas.Find("Title"), Fill(0.05f, 0.84f, 0.95f, 0.94f));
    Tall(*canvas.Find("Subtitle"), Fill(0.05f, 0.79f, 0.95f, 0.84f));
    Tall(*canvas.Find("NameCaption"), Fill(0.08f, 0.715f, 0.92f, 0.75f));
    // The name and the Random button share one line here too, 0.08 to 0.66 and 0.68 to 0.92.
    Tall(name, Fill(0.08f, 0.65f, 0.66f, 0.71f));
    Tall(random, Fill(0.68f, 0.65f, 0.92f, 0.71f));
    // On a tall screen the stack is four bars of 0.06 with gaps of 0.015, from 0.605 down to 0.32.
    Tall(play, Fill(0.1f, 0.545f, 0.9f, 0.605f));
    Tall(host, Fill(0.1f, 0.47f, 0.9f, 0.53f));
    Tall(join, Fill(0.1f, 0.395f, 0.9f, 0.455f));
    Tall(teacher, Fill(0.1f, 0.32f, 0.9f, 0.38f));
    Tall(bottom, Fill(0.06f, 0.06f, 0.94f, 0.22f));
    // These four are fractions of the bottom node, not of the canvas: two columns split at 0.48
    // and 0.52, two rows split at 0.46 and 0.54.
    Tall(help, Fill(0, 0.54f, 0.48f, 1));
    Tall(about, Fill(0.52f, 0.54f, 1, 1));
    Tall(language, Fill(0, 0, 0.48f, 0.46f));
    Tall(quit, Fill(0.52f, 0, 1, 0.46f));

    // The level window: one button per level, locked until the level before is passed.
    GameObject& levels =
        CardWindow(canvas, "LevelsWindow", "Choose a level", "اختر مرحلة",
                   Fill(0.06f, 0.06f, 0.94f, 0.94f), Fill(0.03f, 0.04f, 0.97f, 0.96f));
    GameObject& levelsCard = *levels.Find("Card");
    GameObject& grid = Node(levelsCard, "Grid", Fill(0.03f, 0.16f, 0.97f, 0.82f));
    // Read once, in the language stored at this moment, so the question counts on the tiles belong
    // to that language's files. If the level table cannot be read the list is empty: the window
    // then has no tiles, and the rest of the menu is still built.
    auto content = LoadLevels(d);
    // A wide screen has room for two rows of 7, so 14 levels; a tall one for four rows of 4, so
    // 16. A fifteenth level would start at y1 = 0, below the wide grid, so more levels need lower
    // rows.
    const int columns = 7, tallColumns = 4;
    // Darker than the primary blue, so the lives keep a warm colour of their own; a locked tile
    // turns a plain grey that white still reads on.
    const Color tileColor = Color::Rgb(40, 78, 180);
    // Multiplied into the tile's (40, 78, 180), these factors bring each channel to 40. They are
    // derived from tileColor and must change with it.
    const Color lockedTint{1, 40.f / 78, 40.f / 180, 0.75f};
    for (size_t i = 0; i < content.size(); ++i) {
        int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        // For i = 9: column 2 and row 1, so x0 is 2/7 and y1 is 0.5. The tile then spans about
        // 0.294 to 0.421 across and 0.02 to 0.5 up, the 0.008 and 0.02 being the gaps to its
        // neighbours.
        float x0 = col / float(columns), y1 = 1 - row * 0.5f;
        GameObject& b =
            Panel(grid, "Level" + std::to_string(content[i].level),
                  Fill(x0 + 0.008f, y1 - 0.48f, x0 + 1.f / columns - 0.008f, y1), tileColor, 16);
        // The same i = 9 on a tall screen: 9 % 4 gives column 1, x from 0.262 to 0.488, and 9 / 4
        // gives row 2, y from 0.265 to 0.5. The division is between whole numbers before the cast,
        // which is what makes it a row.
        float tx0 = static_cast<float>(i % tallColumns) / tallColumns;
        float ty1 = 1 - static_cast<float>(i / tallColumns) * 0.25f;
        Tall(b, Fill(tx0 + 0.012f, ty1 - 0.235f, tx0 + 1.f / tallColumns - 0.012f, ty1));
        auto& button = b.AddComponent<Button>();
        button.disabledColor = lockedTint;
        // The upper 55 percent of the tile holds the number and the badges; the two counts below
        // have to stay under 0.45.
        GameObject& image = Node(b, "Image", Fill(0, 0.45f, 1, 1));
        // On a tall screen's shorter tiles, clear of the corner's badge, so that a two-digit
        // number never runs under the lock.
        Tall(Label(image, "Text", Fill(0, 0, 1, 1), "", 48, {1, 1, 1, 1}),
             {{0, 0}, {1, 1}, {-76, 0}, {0, 0}, {0.5f, 0.5f}})
            .bold = true;
        // Open or not, passed or not, told by a sign as well as by the tile's shade.
        GameObject& lockBadge = Panel(image, "Lock", At(1, 1, 32, 32, {-20, -20}), pal::kCard, 16);
        // A padlock: an arch standing on its body.
        GameObject& shackle =
            Panel(lockBadge, "Shackle", Fill(0.3f, 0.52f, 0.7f, 0.84f), pal::kInk, 7);
        // Painted in the badge's own colour over the lower middle of the shackle, so that what
        // remains of the dark panel looks like an arch. If the badge changes colour, this has to
        // follow.
        Panel(shackle, "Opening", Fill(0.28f, 0, 0.72f, 0.62f), pal::kCard, 2);
        Panel(lockBadge, "Body", Fill(0.22f, 0.16f, 0.78f, 0.52f), pal::kInk, 3);
        lockBadge.SetActive(false);
        GameObject& passedBadge =
            Panel(image, "Passed", At(1, 1, 32, 32, {-20, -20}), pal::kCard, 16);
        Label(passedBadge, "Tick", Fill(0, 0, 1, 1), "\u2713", 22, Color::Rgb(20, 110, 60)).bold =
            true;
        // Both badges sit in the same corner and start hidden; shown together, one would cover the
        // other.
        passedBadge.SetActive(false);
        // Each count on a row of its own beside its caption, which gets most of the tile's width.
        Label(b, "Text_questions", Fill(0.02f, 0.245f, 0.36f, 0.45f), "", 24, {1, 1, 1, 1},
              TextAnchor::MiddleRight)
            .bold = true;
        Label(b, "Text_hearts", Fill(0.02f, 0.03f, 0.36f, 0.235f), "", 24,
              Color::Rgb(255, 226, 130), TextAnchor::MiddleRight)
            .bold = true;
        Tr(Label(b, "QuestionsCaption", Fill(0.4f, 0.245f, 0.98f, 0.45f), "questions", 16,
                 {1, 1, 1, 0.9f}, TextAnchor::MiddleLeft),
           "أسئلة");
        Tr(Label(b, "HeartsCaption", Fill(0.4f, 0.03f, 0.98f, 0.235f), "lives", 16, {1, 1, 1, 0.9f},
                 TextAnchor::MiddleLeft),
           "أرواح");
        // The item is given three numbers and no pointers to the labels and badges made above, so
        // look at Menu_LevelItem before renaming or moving any of the tile's children.
        auto& item = b.AddComponent<Menu_LevelItem>();
        item.Level = content[i].level;
        item.maxLives = content[i].maxLives;
        // A level whose question file could not be read still gets its tile, with a count of 0.
        item.QuestionsCount = static_cast<int32_t>(content[i].questions.size());
        // The click goes to this tile's own item, which already holds its level, so the call needs
        // no argument.
        button.onClick.AddCall(item, "StartGame");
    }
    Button& levelsClose =
        Tr(TextButton(levelsCard, "Close", Fill(0.4f, 0.03f, 0.6f, 0.12f), "Close", pal::kMuted),
           "إغلاق");
    BindShowHide(Tall(levelsClose, Fill(0.3f, 0.03f, 0.7f, 0.1f)), levels, "Hide");
    // Play shows its window directly, while Host and Join go through ui, which is given their
    // windows at the end of this function.
    BindShowHide(play, levels, "Show");

    // Hosting a class game.
    GameObject& create = CardWindow(canvas, "CreateWindow", "Host a class game", "استضف لعبة للصف");
    GameObject& createCard = *create.Find("Card");
    Tr(Label(createCard, "GameNameCaption", Fill(0.08f, 0.68f, 0.92f, 0.76f), "Game name", 22,
             pal::kMuted, TextAnchor::MiddleLeft),
       "اسم اللعبة");
    InputField& serverName =
        Tr(InputBox(createCard, "GameName", Fill(0.08f, 0.56f, 0.92f, 0.68f), "Game name", 40),
           "اسم اللعبة");
    Tr(Label(createCard, "PlayersCaption", Fill(0.08f, 0.42f, 0.6f, 0.5f), "Players, you included",
             22, pal::kMuted, TextAnchor::MiddleLeft),
       "عدد اللاعبين، وأنت منهم");
    // The 30 is written out because the slider's handler is not yet bound when its value is set
    // below; the two numbers must agree.
    Text& count =
        Label(createCard, "PlayersCount", Fill(0.78f, 0.3f, 0.92f, 0.42f), "30", 34, pal::kPrimary);
    count.bold = true;
    GameObject& sliderObj = Panel(createCard, "PlayersSlider", Fill(0.08f, 0.32f, 0.75f, 0.4f),
                                  Color::Rgb(220, 226, 240), 8);
    auto& slider = sliderObj.AddComponent<Slider>();
    slider.wholeNumbers = true;
    slider.SetMaxValue(100);
    // The count includes the host, so 2 is the smallest class: a host and one student.
    slider.SetMinValue(2);
    // Set after the range, which has to contain it, and before the handler is bound, so that
    // building the menu does not call Slider_PlayersCount.
    slider.SetValue(30);
    // The slider itself is the argument, so the handler can read the value it has at the time of
    // the change.
    slider.onValueChanged.AddCall(ui, "Slider_PlayersCount", {Ref<Slider>(&slider)});
    Button& createGo =
        Tr(TextButton(createCard, "Create", Fill(0.08f, 0.06f, 0.46f, 0.2f), "Create", pal::kGood),
           "إنشاء");
    createGo.onClick.AddCall(ui, "btn_Create_Server");
    BindShowHide(
        Tr(TextButton(createCard, "Close", Fill(0.54f, 0.06f, 0.92f, 0.2f), "Close", pal::kMuted),
           "إغلاق"),
        create, "Hide");
    // The create window is not bound to this button: btn_Host decides when it appears.
    host.onClick.AddCall(ui, "btn_Host");

    // Joining one.
    GameObject& joinWindow =
        CardWindow(canvas, "JoinWindow", "Join a class game", "انضم إلى لعبة الصف");
    GameObject& joinCard = *joinWindow.Find("Card");
    GameObject& games =
        Panel(joinCard, "Games", Fill(0.06f, 0.38f, 0.94f, 0.82f), Color::Rgb(240, 243, 250), 12);
    // Fills the same panel as the list, so it must be hidden once there are rows; ui gets its
    // object for that as Text_NoGames.
    Text& noGames =
        Tr(Label(games, "Empty", Fill(0, 0, 1, 1), "No games found yet", 22, pal::kMuted),
           "لم يُعثر على ألعاب بعد");
    // The button passed in is a template for the rows, not a game. The list's content, row and bar
    // go to ui at the end, which fills it as games are found.
    ListView gamesList = ScrollList(
        games,
        TextButton(games, "GameRow", Fill(0, 0, 1, 1), "", pal::kPrimary, {1, 1, 1, 1}, 24)
            .gameObject(),
        56);
    Button& refresh = Tr(TextButton(joinCard, "Refresh", Fill(0.06f, 0.25f, 0.4f, 0.35f),
                                    "Find games", pal::kPrimary, {1, 1, 1, 1}, 24),
                         "ابحث عن الألعاب");
    refresh.onClick.AddCall(ui, "btn_RefreshServerList");
    InputField& address = Tr(
        InputBox(joinCard, "Address", Fill(0.42f, 0.25f, 0.72f, 0.35f), "Address", 64), "العنوان");
    Button& joinGo = Tr(TextButton(joinCard, "Join", Fill(0.74f, 0.25f, 0.94f, 0.35f), "Join",
                                   pal::kGood, {1, 1, 1, 1}, 24),
                        "انضمام");
    // The field is passed, not its text: the address is typed long after this line has run, and
    // has to be read at the click.
    joinGo.onClick.AddCall(ui, "Connect_To_Server", {Ref<InputField>(&address)});
    BindShowHide(
        Tr(TextButton(joinCard, "Close", Fill(0.35f, 0.05f, 0.65f, 0.17f), "Close", pal::kMuted),
           "إغلاق"),
        joinWindow, "Hide");
    join.onClick.AddCall(ui, "btn_Join");

    // The lobby's waiting window, made to be read off a projector: the game's name as its title,
    // the address and the code in large type, and the joined names in a grid.
    GameObject& wait =
        CardWindow(canvas, "WaitWindow", "Waiting for players", "في انتظار اللاعبين",
                   Fill(0.015f, 0.02f, 0.985f, 0.98f), Fill(0.02f, 0.015f, 0.98f, 0.985f));
    GameObject& waitCard = *wait.Find("Card");
    // CardWindow has already made this title, so its size and place are changed here instead of
    // adding a second one. It is handed to ui as Text_GameName, which puts the game's name in it.
    Text& waitTitle = *waitCard.Find("Title")->GetComponent<Text>();
    waitTitle.fontSize = 40;
    auto* waitTitleRect = waitTitle.gameObject().GetComponent<RectTransform>();
    waitTitleRect->anchorMin = {0.03f, 0.9f};
    waitTitleRect->anchorMax = {0.97f, 0.985f};
    Tall(waitTitle, Fill(0.04f, 0.93f, 0.99f, 0.99f));
    Text& waitStatus = Tall(Tr(Label(waitCard, "Status", Fill(0.03f, 0.855f, 0.97f, 0.9f),
                                     "Waiting for players", 24, pal::kInk),
                               "في انتظار اللاعبين"),
                            Fill(0.04f, 0.885f, 0.96f, 0.93f));
    const Color code = Color::Rgb(30, 70, 170);
    // The address and the code share one strip on a wide screen, split at 0.5. On a tall one they
    // stand in two lines, 0.835 to 0.885 and 0.785 to 0.835.
    Text& serverIp =
        Tall(Label(waitCard, "ServerIP", Fill(0.03f, 0.765f, 0.5f, 0.855f), "", 40, code),
             Fill(0.04f, 0.835f, 0.96f, 0.885f));
    serverIp.bold = true;
    Text& joinCode =
        Tall(Tr(Label(waitCard, "JoinCode", Fill(0.5f, 0.765f, 0.97f, 0.855f), "", 40, code), ""),
             Fill(0.04f, 0.785f, 0.96f, 0.835f));
    joinCode.bold = true;
    Text& hostName =
        Tall(Label(waitCard, "HostName", Fill(0.03f, 0.765f, 0.97f, 0.855f), "", 32, pal::kInk),
             Fill(0.04f, 0.785f, 0.96f, 0.885f));
    // The host's name covers the strip of the address and the code, on both screen shapes, so it
    // starts hidden: show either it or the other two.
    hostName.gameObject().SetActive(false);
    Text& playersCount = Tall(Label(waitCard, "PlayersCount", Fill(0.03f, 0.715f, 0.97f, 0.765f),
                                    "", 26, pal::kInk, TextAnchor::MiddleLeft),
                              Fill(0.04f, 0.745f, 0.96f, 0.785f));
    playersCount.bold = true;
    // Shared by the grid of names and the players' table, so that the table lies exactly over the
    // grid when it is switched on. The tall area starts lower, at 0.095, because the buttons there
    // end at 0.08 instead of 0.115.
    const Anchors gridArea = Fill(0.03f, 0.13f, 0.97f, 0.71f),
                  tallGridArea = Fill(0.04f, 0.095f, 0.96f, 0.74f);
    GameObject& players =
        Tall(Panel(waitCard, "Players", gridArea, Color::Rgb(240, 243, 250), 12), tallGridArea);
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
    // Hidden because it is a template lying in the panel itself; ui receives it as
    // Players_RemoveButton. Copies of it have to be switched on.
    removeCell.SetActive(false);
    ListView playersList = ScrollList(players, playerRow, 34);
    // The table of the players' data (id and name), shown instead of the grid on request.
    GameObject& tableFrame = Tall(
        Panel(waitCard, "PlayersTable", gridArea, Color::Rgb(240, 243, 250), 12), tallGridArea);
    // Starts hidden, since it covers the grid; the table button in the bottom row toggles it.
    tableFrame.SetActive(false);
    GameObject& tableRow = Panel(tableFrame, "TableRow", Fill(0, 0, 1, 1), pal::kCard, 10);
    Label(tableRow, "Id", Fill(0.03f, 0, 0.16f, 1), "", 24, code);
    Label(tableRow, "Name", Fill(0.18f, 0, 0.97f, 1), "", 24, pal::kInk, TextAnchor::MiddleLeft);
    // The refresh button has a strip of its own above the rows.
    GameObject& tableView = Node(tableFrame, "View", Fill(0, 0, 1, 0.86f));
    ListView tableList = ScrollList(tableView, tableRow, 40);
    auto& table = tableFrame.AddComponent<PlayersTable>();
    // The table needs the same three parts as ui's own lists: the content to fill, the row to copy
    // and the scroll bar.
    table.DataPanel = tableList.content;
    table.CloneButton = tableList.row->GetComponent<RectTransform>();
    table.ScrollBarData = tableList.bar;
    Tall(Tr(TextButton(tableFrame, "Refresh", Fill(0.7f, 0.875f, 0.98f, 0.985f), "Refresh",
                       pal::kPrimary, {1, 1, 1, 1}, 22),
            "تحديث"),
         Fill(0.6f, 0.905f, 0.98f, 0.99f))
        .onClick.AddCall(table, "btn_RefreshList");
    // Start, the table and the way out along the bottom.
    BindShowHide(Tall(Tr(TextButton(waitCard, "TableButton", Fill(0.35f, 0.02f, 0.65f, 0.115f),
                                    "Players table", pal::kMuted, {1, 1, 1, 1}, 24),
                         "جدول اللاعبين"),
                      Fill(0.355f, 0.015f, 0.645f, 0.08f)),
                 tableFrame, "Toggle");
    // Given to ui as StartGameBtn as well as bound to it, so ui can control the button as the
    // lobby changes.
    Button& start = Tall(
        Tr(TextButton(waitCard, "Start", Fill(0.03f, 0.02f, 0.33f, 0.115f), "Start", pal::kGood),
           "ابدأ"),
        Fill(0.04f, 0.015f, 0.33f, 0.08f));
    start.onClick.AddCall(ui, "btn_StartGame");
    Button& disconnect =
        Tall(Tr(TextButton(waitCard, "Disconnect", Fill(0.67f, 0.02f, 0.97f, 0.115f), "Disconnect",
                           pal::kBad, {1, 1, 1, 1}, 24),
                "قطع الاتصال"),
             Fill(0.67f, 0.015f, 0.96f, 0.08f));
    disconnect.onClick.AddCall(ui, "btn_Disconnect");
    Button& shutDown = Tall(Tr(TextButton(waitCard, "ShutDown", Fill(0.67f, 0.02f, 0.97f, 0.115f),
                                          "Close the game", pal::kBad, {1, 1, 1, 1}, 24),
                               "إنهاء اللعبة"),
                            Fill(0.67f, 0.015f, 0.96f, 0.08f));
    shutDown.onClick.AddCall(ui, "btn_ShutDownServer");
    // Disconnect and this button occupy the same place and differ in what they call, so just one
    // should be visible. The menu starts with Disconnect, and ui gets both objects to switch
    // between them.
    shutDown.gameObject().SetActive(false);

    // Help, about, languages, messages, the black screen and the quit confirmation.
    GameObject& helpWindow = CardWindow(canvas, "HelpWindow", "How to play", "طريقة اللعب");
    // The points and the rules are spelled out in the text, in both languages: a change to the
    // scoring has to be written here twice.
    Tr(Label(*helpWindow.Find("Card"), "Body", Fill(0.06f, 0.2f, 0.94f, 0.82f),
             "Levels: answer before the time runs out. A right answer gives 10 points; a wrong "
             "answer "
             "or a time-out takes 10 points and a life. Pass a level to open the next one.\n\n"
             "Class game: the teacher hosts, the students join from the list of games or by the "
             "address shown in the lobby. The first answer takes the question for everyone.",
             22, pal::kInk, TextAnchor::UpperLeft),
       "المراحل: أجب قبل انتهاء الوقت. الإجابة الصحيحة تمنحك 10 نقاط، والإجابة الخاطئة أو انتهاء "
       "الوقت يخصم 10 نقاط وروحاً واحدة. اجتز المرحلة لتفتح التي تليها.\n\n"
       "لعبة الصف: يستضيف المعلم اللعبة، وينضم الطلاب من قائمة الألعاب أو بالعنوان الظاهر في "
       "الردهة. أول إجابة تحسم السؤال للجميع.");
    BindShowHide(Tr(TextButton(*helpWindow.Find("Card"), "Close", Fill(0.35f, 0.04f, 0.65f, 0.16f),
                               "Close", pal::kMuted),
                    "إغلاق"),
                 helpWindow, "Hide");
    BindShowHide(help, helpWindow, "Show");

    GameObject& aboutWindow = CardWindow(canvas, "AboutWindow", "About Quillmark", "حول كويلمارك");
    GameObject& aboutCard = *aboutWindow.Find("Card");
    Tr(Label(aboutCard, "Body", Fill(0.06f, 0.5f, 0.94f, 0.82f),
             "Quillmark is a quiz game for classrooms. The teacher hosts a game on the school "
             "network, "
             "the students join from their devices, and the first to answer takes the question. It "
             "works offline, with no server anywhere.",
             22, pal::kInk, TextAnchor::UpperLeft),
       "كويلمارك لعبة مسابقات للفصول الدراسية. يستضيف المعلم لعبة على شبكة المدرسة، وينضم الطلاب "
       "من أجهزتهم، ومن يجب أولاً يحسم السؤال. تعمل دون اتصال بالإنترنت ومن غير أي خادم.");
    // The version, and the log file that a teacher sends when something went wrong.
    const std::string& logFile = d.Statics<AboutDetails>().logFile;
    // Tr takes both languages at once, so both texts are put together here whatever language is in
    // use.
    std::string details = std::string("Version ") + kVersion,
                detailsAr = std::string("الإصدار ") + kVersion;
    // Without a log file the details are the version alone, with no empty caption.
    if (!logFile.empty()) {
        details += "\nLog file, to send when something went wrong: " + logFile;
        // The mark keeps the path's leading slash at its left end in a right-to-left line.
        detailsAr += "\nملف السجل، لإرساله عند حدوث مشكلة: \u200E" + logFile;
    }
    Tr(Label(aboutCard, "Details", Fill(0.06f, 0.35f, 0.94f, 0.5f), details, 18, pal::kInk,
             TextAnchor::UpperLeft),
       detailsAr);
    Button& web = Tr(TextButton(aboutCard, "Website", Fill(0.06f, 0.2f, 0.48f, 0.32f), "Website",
                                pal::kPrimary, {1, 1, 1, 1}, 24),
                     "الموقع");
    // The address is read from the settings now and stored in the call, so a later change to the
    // setting shows once the menu is built again.
    web.onClick.AddCall(ui, "OpenUrl", {d.settings().GetString(kWebUrlKey, kDefaultWebUrl)});
    Button& mail = Tr(TextButton(aboutCard, "Email", Fill(0.52f, 0.2f, 0.94f, 0.32f),
                                 "E-mail support", pal::kPrimary, {1, 1, 1, 1}, 24),
                      "راسل الدعم");
    mail.onClick.AddCall(ui, "SendEmail");
    Button& aboutClose =
        Tr(TextButton(aboutCard, "Close", Fill(0.35f, 0.04f, 0.65f, 0.16f), "Close", pal::kMuted),
           "إغلاق");
    Animated(aboutWindow, "about_window", uiObject);
    // Open and Close make the same call with the same window, so the method itself has to tell
    // which way to go. The window is animated, which is why it does not use BindShowHide.
    about.onClick.AddCall(ui, "Active_Disactive_about", {Ref<GameObject>(&aboutWindow)});
    aboutClose.onClick.AddCall(ui, "Active_Disactive_about", {Ref<GameObject>(&aboutWindow)});

    GameObject& languages = CardWindow(canvas, "LanguagePanel", "Language", "اللغة",
                                       Fill(0.3f, 0.2f, 0.7f, 0.8f), Fill(0.1f, 0.3f, 0.9f, 0.7f));
    GameObject& languagesCard = *languages.Find("Card");
    Animated(languages, "language_panel", uiObject);
    GameObject& managerObject = d.CreateObject("LanguagesManager");
    auto& manager = managerObject.AddComponent<LanguagesManager>();
    // The starting value comes from the system's locale; a click on one of the buttons below
    // replaces it through ChangeAppLanguage.
    manager.LanguageID = LanguageFromLocale();
    // The loop's i is at once the place in this list, the language number sent to
    // ChangeAppLanguage and the place of the icon, so the names must stand in the order of the
    // language numbers.
    const char* names[kLanguageCount] = {"English", "العربية"};
    for (int32_t i = 0; i < kLanguageCount; ++i) {
        // The first button spans 0.56 to 0.78 and the second 0.3 to 0.52. A third would reach down
        // to 0.04 and run into Close, so another language needs a new layout.
        Button& b = TextButton(languagesCard, i == kEnglish ? "English" : "Arabic",
                               Fill(0.1f, 0.56f - 0.26f * i, 0.9f, 0.78f - 0.26f * i), names[i],
                               pal::kPrimary);
        auto& icon =
            Node(b.gameObject(), "Icon", Fill(0.04f, 0.15f, 0.2f, 0.85f)).AddComponent<RawImage>();
        icon.texture = d.resources().Texture(i == kEnglish ? "IconLanguageEn" : "IconLanguageAr");
        // The icon lies on top of the button; were it to take clicks, a press on the picture would
        // not reach the button.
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
        // Pushed once per turn of the loop, so an icon's index is its language number.
        manager.LanguegesIcons.push_back(icon.texture);
        // The language is changed first, then the same call that opens the panel closes it.
        b.onClick.AddCall(manager, "ChangeAppLanguage", {i});
        b.onClick.AddCall(ui, "Active_Disactive_language", {Ref<GameObject>(&languages)});
    }
    Tr(TextButton(languagesCard, "Close", Fill(0.3f, 0.05f, 0.7f, 0.2f), "Close", pal::kMuted),
       "إغلاق")
        .onClick.AddCall(ui, "Active_Disactive_language", {Ref<GameObject>(&languages)});
    auto& languageIcon = Node(language.gameObject(), "Icon", Fill(0.03f, 0.18f, 0.3f, 0.82f))
                             .AddComponent<RawImage>();
    // The label keeps clear of the icon.
    language.gameObject().Find("Text")->GetComponent<RectTransform>()->anchorMin.x = 0.28f;
    languageIcon.raycastTarget = false;
    // The manager gets the picture on the button, not the button. No texture is set on it here, so
    // what it shows is left to the manager.
    manager.LanguageButton = &languageIcon;
    language.onClick.AddCall(ui, "Active_Disactive_language", {Ref<GameObject>(&languages)});

    GameObject& message = Panel(canvas, "MessageWindow", Fill(0, 0, 1, 1), pal::kShade, 0);
    message.SetActive(false);
    // The card is just a backdrop: the message and OK are children of the window, so their
    // fractions count from the whole screen. Moving the card, 0.3 to 0.7 on a wide screen, means
    // moving both of them too.
    Tall(Panel(message, "Card", Fill(0.25f, 0.3f, 0.75f, 0.7f), pal::kCard, 22),
         Fill(0.05f, 0.36f, 0.95f, 0.64f));
    Tall(Label(message, "Message", Fill(0.28f, 0.45f, 0.72f, 0.67f), "", 28, pal::kInk),
         Fill(0.09f, 0.46f, 0.91f, 0.62f));
    Button& ok = Tr(
        TextButton(message, "OK", Fill(0.42f, 0.33f, 0.58f, 0.43f), "OK", pal::kPrimary), "حسناً");
    BindShowHide(Tall(ok, Fill(0.3f, 0.38f, 0.7f, 0.44f)), message, "Hide");

    // While a join is under way; Cancel gives up on it.
    GameObject& connecting =
        CardWindow(canvas, "ConnectingWindow", "Joining a class game", "الانضمام إلى لعبة الصف",
                   Fill(0.25f, 0.32f, 0.75f, 0.68f), Fill(0.05f, 0.36f, 0.95f, 0.64f));
    GameObject& connectingCard = *connecting.Find("Card");
    // Tall enough for Arabic's letters below the line.
    connectingCard.Find("Title")->GetComponent<RectTransform>()->anchorMin.y = 0.8f;
    connectingCard.Find("Title")->GetComponent<RectTransform>()->anchorMax.y = 0.98f;
    // Starts empty and is handed to ui as Text_Connecting, to be filled when a join begins.
    Text& connectingText =
        Label(connectingCard, "Address", Fill(0.06f, 0.44f, 0.94f, 0.78f), "", 28, pal::kInk);
    Tr(TextButton(connectingCard, "Cancel", Fill(0.3f, 0.1f, 0.7f, 0.36f), "Cancel", pal::kMuted),
       "إلغاء")
        .onClick.AddCall(ui, "btn_CancelConnect");

    // Before the waiting window closes a running game: the host closes it, a student leaves it.
    GameObject& leave =
        YesNoWindow(canvas, "LeaveConfirm", "Close the game?", "هل تريد إنهاء اللعبة؟", "Close it",
                    "إنهاء", ui, "btn_LeaveYes");

    GameObject& black = Node(canvas, "BlackScreen", Fill(0, 0, 1, 1));
    black.AddComponent<RawImage>().color = {0, 0, 0, 1};
    // Covers the whole canvas in opaque black, so it has to stay off until ui wants it.
    black.SetActive(false);

    GameObject& confirm =
        YesNoWindow(canvas, "QuitConfirm", "Quit Quillmark?", "هل تريد الخروج من كويلمارك؟", "Quit",
                    "خروج", ui, "btn_Quit");
    // The quit button merely asks; the program is left through the Yes of this window, which calls
    // btn_Quit.
    BindShowHide(quit, confirm, "Show");

    // The teacher's screens are built now, and the call returns the one that the button shows.
    BindShowHide(teacher, BuildTeacherScreens(d, canvas, ui), "Show");

    d.CreateObject("SoundManager").AddComponent<CreateSoundManager>();
    AddDeviceServices(d);

    // From here on ui gets its handles. A field forgotten in this list still compiles, so a new
    // window or label that ui has to reach must be added both above and here.
    ui.StartGameBtn = &start;
    ui.Public_Server_Create = &create;
    ui.Public_Client_Join = &joinWindow;
    ui.Public_Server_WaitToStart = &wait;
    ui.Window_Message = &message;
    ui.Window_About = &aboutWindow;
    ui.Window_Help = &helpWindow;
    ui.Panel_language = &languages;
    ui.Window_BlackScreen = &black;
    ui.Window_QuitConfirm = &confirm;
    ui.Window_Levels = &levels;
    ui.Window_Connecting = &connecting;
    ui.Text_Connecting = &connectingText;
    ui.Window_LeaveConfirm = &leave;
    // The title is handed over so that the question can be worded for a student who leaves as well
    // as for a host who closes the game.
    ui.LeaveConfirm_Text = leave.Find("Card")->Find("Title")->GetComponent<Text>();
    ui.ServerName_input = &serverName;
    ui.numberOfPlayers = &count;
    ui.PlayerName_input = &name;
    ui.Text_ServerIP = &serverIp;
    ui.Text_JoinCode = &joinCode;
    ui.Text_GameName = &waitTitle;
    ui.Text_WaitStatus = &waitStatus;
    ui.Text_HostName = &hostName;
    ui.Text_PlayersCount = &playersCount;
    // With the default 30 players the grid has 5 rows on a wide screen and 10 on a tall one; with
    // the full 100 it has 17 and 34, and then it needs its scroll bar.
    ui.Players_WideColumns = 6;
    ui.Players_TallColumns = 3;
    ui.Players_ColumnGap = 6;
    ui.InputField_ServerIP = &address;
    ui.DataPanel = gamesList.content;
    ui.CloneButton = gamesList.row->GetComponent<RectTransform>();
    ui.ScrollBarData = gamesList.bar;
    ui.Text_NoGames = &noGames.gameObject();
    ui.Players_DataPanel = playersList.content;
    ui.Players_CloneButton = playersList.row->GetComponent<RectTransform>();
    ui.Players_ScrollBarData = playersList.bar;
    ui.Players_RemoveButton = &removeCell;
    ui.btn_ShutDownServerObject = &shutDown.gameObject();
    ui.btn_DisconnectObject = &disconnect.gameObject();
}

}  // namespace qm
