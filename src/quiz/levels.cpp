/*
 * Fills in a level button from its own fields and the stored "last_level", and on a press copies
 * those fields into the shared quiz state for the game scene to use. Start decides whether the
 * button can be pressed. StartGame writes the settings and the player's name first, and the
 * delayed Load_Level switches the scene one second later.
 */
#include "quiz/levels.h"

#include "common/lan_statics.h"
#include "common/menu_statics.h"
#include "common/quiz_statics.h"

namespace qm {

void Menu_LevelItem::BindMethods(MethodTable& t) {
    t.Bind("StartGame", &Menu_LevelItem::StartGame);
    t.Bind("Load_Level", &Menu_LevelItem::Load_Level);
}

static void SetText(GameObject& o, std::string_view path, const std::string& value) {
    if (GameObject* c = o.Find(path))
        if (auto* t = c->GetComponent<Text>()) t->text = value;
}

void Menu_LevelItem::Start() {
    SetText(gameObject(), "Image/Text", std::to_string(Level));
    SetText(gameObject(), "Text_questions", std::to_string(QuestionsCount));
    SetText(gameObject(), "Text_hearts", std::to_string(maxLives));
    const int64_t reached = device().settings().GetInt("last_level");
    // With "last_level" at 2, level 3 is open (2 < 2 is false) and level 4 is locked (2 < 3).
    const bool locked = reached < Level - 1;
    if (locked)
        if (auto* b = gameObject().GetComponent<Button>()) b->interactable = false;
    // Progress only grows through passing levels in turn: every level up to it has been passed.
    if (GameObject* lock = gameObject().Find("Image/Lock")) lock->SetActive(locked);
    if (GameObject* tick = gameObject().Find("Image/Passed")) tick->SetActive(reached >= Level);
}

void Menu_LevelItem::StartGame() {
    QuizStatics& quiz = Quiz(device());
    quiz.currentLevel = Level - 1;
    quiz.maxLives = maxLives;
    quiz.MaxQuestionsCount = QuestionsCount;
    quiz.isNetworking = false;
    // Left set, this flag would make the quiz controller's Awake turn isNetworking back on.
    Lan(device()).classGameStarting = false;
    InputField* name = Menu(device()).PlayerName_input.get();
    quiz.singlePlayerName = name ? name->text() : "";
    device().settings().SetString("player_name", quiz.singlePlayerName);
    Invoke("Load_Level", 1);
}

void Menu_LevelItem::Load_Level() {
    device().LoadScene(Menu(device()).GamePlayScene);
}

}  // namespace qm
