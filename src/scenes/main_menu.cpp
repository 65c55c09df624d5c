// The main menu scene "MainMenu": the player's name and the level window.
#include "common/menu_statics.h"
#include "quiz/levels.h"
#include "scenes/game.h"
#include "scenes/ui_kit.h"

namespace qm {

using namespace kit;
namespace pal = kit::palette;

namespace {

// Opens the level window when a level has just been passed, and quits on request.
class MainMenuScreen : public Component {
    QM_COMPONENT(MainMenuScreen, Component)
public:
    static void BindMethods(MethodTable& t) { t.Bind("Quit", &MainMenuScreen::Quit); }
    Ref<GameObject> levelsWindow;
    void Quit() { device().platform().Quit(); }

protected:
    void Start() override {
        MenuStatics& menu = Menu(device());
        if (menu.openLevelsWindow && levelsWindow) levelsWindow->SetActive(true);
        menu.openLevelsWindow = false;
    }
};

}  // namespace

void BuildMainMenu(Device& d) {
    GameObject& canvas = d.CreateObject("Canvas");
    canvas.AddComponent<RectTransform>().Stretch();
    canvas.AddComponent<RawImage>().color = pal::kBackground;

    Text& title = Label(canvas, "Title", Fill(0.1f, 0.72f, 0.9f, 0.92f), "Quillmark", 72, pal::kPrimary);
    title.bold = true;
    Label(canvas, "Subtitle", Fill(0.1f, 0.64f, 0.9f, 0.72f), "The classroom quiz", 28, pal::kMuted);

    GameObject& nameBox = Panel(canvas, "PlayerName", Fill(0.3f, 0.48f, 0.7f, 0.58f), pal::kCard, 14);
    auto& name = nameBox.AddComponent<InputField>();
    name.placeholder = "Your name";
    name.characterLimit = 24;
    std::string stored = d.settings().GetString("player_name");
    name.SetTextWithoutNotify(stored.empty() ? "Player" : stored);
    Menu(d).PlayerName_input = &name;

    Button& play = TextButton(canvas, "PlayButton", Fill(0.35f, 0.32f, 0.65f, 0.43f), "Play levels", pal::kPrimary);
    Button& quit = TextButton(canvas, "QuitButton", Fill(0.4f, 0.18f, 0.6f, 0.27f), "Quit", pal::kMuted);

    // The level window: one button per level, locked until the level before is passed.
    GameObject& levels = Panel(canvas, "LevelsWindow", Fill(0, 0, 1, 1), pal::kShade, 0);
    levels.SetActive(false);
    GameObject& card = Panel(levels, "Card", Fill(0.08f, 0.08f, 0.92f, 0.92f), pal::kCard, 24);
    Label(card, "Title", Fill(0.05f, 0.86f, 0.95f, 0.97f), "Choose a level", 36, pal::kInk).bold = true;
    GameObject& grid = Node(card, "Grid", Fill(0.04f, 0.16f, 0.96f, 0.85f));
    auto content = LoadLevels(d);
    const int columns = 7;
    for (size_t i = 0; i < content.size(); ++i) {
        int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        float x0 = col / float(columns), y1 = 1 - row * 0.5f;
        GameObject& b = Panel(grid, "Level" + std::to_string(content[i].level),
                              Fill(x0 + 0.01f, y1 - 0.48f, x0 + 1.f / columns - 0.01f, y1), pal::kPrimary, 16);
        auto& button = b.AddComponent<Button>();
        GameObject& image = Node(b, "Image", Fill(0, 0.45f, 1, 1));
        Label(image, "Text", Fill(0, 0, 1, 1), "", 44, {1, 1, 1, 1}).bold = true;
        Label(b, "Text_questions", Fill(0, 0.22f, 1, 0.45f), "", 20, {1, 1, 1, 0.9f});
        Label(b, "Text_hearts", Fill(0, 0.02f, 1, 0.22f), "", 20, pal::kAccent);
        auto& item = b.AddComponent<Menu_LevelItem>();
        item.Level = content[i].level;
        item.maxLives = content[i].maxLives;
        item.QuestionsCount = static_cast<int32_t>(content[i].questions.size());
        button.onClick.AddCall(item, "StartGame");
    }
    Button& close = TextButton(card, "Close", Fill(0.4f, 0.03f, 0.6f, 0.12f), "Close", pal::kMuted);
    BindShowHide(close, levels, "Hide");
    BindShowHide(play, levels, "Show");

    auto& screen = d.CreateObject("MainMenuScreen").AddComponent<MainMenuScreen>();
    screen.levelsWindow = &levels;
    quit.onClick.AddCall(screen, "Quit");
}

}  // namespace qm
