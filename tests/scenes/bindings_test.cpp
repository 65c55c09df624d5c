// The scenes' controls are bound by name: every name must be an operation of its target, with the
// arguments it takes, and a wrong one stops the scene's build rather than waiting for a click.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "common/quiz_statics.h"
#include "editor/buttons_list.h"
#include "editor/file_manager.h"
#include "scenes/game.h"
#include "scenes/ui_kit.h"
#include "services/languages.h"
#include "services/window_animation.h"
#include "support/game_fixture.h"

namespace qm {
namespace {

// What is wrong with each call of the event ("" for nothing), and the names it calls.
void CheckCalls(const GameObject& o, const char* event, const UIEvent& e,
                std::vector<std::string>& faults, std::set<std::string>& seen) {
    // Each call adds at most one fault: a check that fails moves on to the next call, since the
    // later checks need what the earlier ones found. The object's path, the event and the
    // operation's name lead every fault, so a failing run tells which control to look at.
    for (const UIEvent::PersistentCall& c : e.calls) {
        const std::string where = o.Path() + " " + event + " " + c.method;
        Component* target = c.target.get();
        if (!target) {
            faults.push_back(where + ": no target");
            continue;
        }
        const Method* m = target->Methods().Find(c.method);
        if (!m) {
            faults.push_back(where + ": not an operation of " + target->Kind());
            continue;
        }
        // Noted once the name is found, even if the arguments then turn out wrong: the set tells
        // which operations the walk reached, not which are bound well.
        seen.insert(c.method);
        if (c.dynamic) continue;  // takes the event's arguments
        // The counts are compared first, which keeps the index into argTypes in range. The types
        // must then match exactly, with no conversion: an int32_t bound where a float is taken is
        // a fault, though C++ would convert it in a plain call.
        bool same = c.args.size() == m->argTypes.size();
        for (size_t i = 0; same && i < c.args.size(); ++i)
            same = std::type_index(c.args[i].type()) == m->argTypes[i];
        if (!same) faults.push_back(where + ": not the arguments it takes");
    }
}

// A message names an operation but no component, so one component of the receiver that has it is
// enough. The fault is added when the whole list was searched in vain, which includes a receiver
// with no components.
void CheckMessage(const GameObject& o, const GameObject* receiver, const std::string& op,
                  std::vector<std::string>& faults, std::set<std::string>& seen) {
    // A sender without a receiver sends to nobody, which is no fault here.
    if (!receiver) return;
    for (auto& c : receiver->components())
        if (c->Methods().Find(op)) {
            seen.insert(op);
            return;
        }
    faults.push_back(o.Path() + " sends " + op + " to " + receiver->Path() + ", which lacks it");
}

// Every binding below o, whether made through the scene kit or not.
void CheckBindings(const GameObject& o, std::vector<std::string>& faults,
                   std::set<std::string>& seen) {
    // The casts are tried one after another with no else, so an object that carries several of
    // these components has the bindings of each checked. A new kind of component with events needs
    // its own cast here, or its bindings go unchecked.
    for (auto& c : o.components()) {
        if (auto* b = dynamic_cast<const Button*>(c.get()))
            CheckCalls(o, "onClick", b->onClick, faults, seen);
        if (auto* f = dynamic_cast<const InputField*>(c.get())) {
            CheckCalls(o, "onValueChanged", f->onValueChanged, faults, seen);
            CheckCalls(o, "onEndEdit", f->onEndEdit, faults, seen);
        }
        if (auto* s = dynamic_cast<const Slider*>(c.get()))
            CheckCalls(o, "onValueChanged", s->onValueChanged, faults, seen);
        if (auto* s = dynamic_cast<const Scrollbar*>(c.get()))
            CheckCalls(o, "onValueChanged", s->onValueChanged, faults, seen);
        if (auto* l = dynamic_cast<const ButtonsList*>(c.get())) {
            CheckCalls(o, "onEditQuestion", l->onEditQuestion, faults, seen);
            CheckCalls(o, "onSendQuestion", l->onSendQuestion, faults, seen);
        }
        // The operation's name is data that the scene sets on the component, so it is read from
        // there; the one for ReverseAnimation below is fixed.
        if (auto* fm = dynamic_cast<const FileManager*>(c.get()))
            CheckMessage(o, fm->SendMessageToObject.get(), fm->MessageText, faults, seen);
        if (auto* r = dynamic_cast<const ReverseAnimation*>(c.get()))
            CheckMessage(o, r->ReceivedEvent.get(), "AnimationHasBeenFinished", faults, seen);
    }
    // Nothing here asks whether a child is active, so windows that start closed are walked as
    // well.
    for (auto& child : o.children()) CheckBindings(*child, faults, seen);
}

// Screens in reference units, wide and tall, the window's smallest and a projector's among them:
// the lists measure their views while the scene is built.
const Vec2 kScreens[] = {{1280, 800}, {1920, 1080}, {720, 1280}, {1080, 2400},
                         {640, 480},  {640, 640},   {640, 900},  {1024, 768}};

class SceneBindings : public ::testing::Test {
  protected:
    SceneBindings() {
        d.Statics<GameAssets>().dir = QM_SOURCE_DIR "/assets";
        InstallGame(d);
    }
    ~SceneBindings() override { std::filesystem::remove_all(root); }

    // Declared before the device, as members are initialised in this order and the device's data
    // directory is made from this path.
    std::filesystem::path root = testing::FreshDir("bindings");
    Device d{{.dataDir = (root / "data").string(), .seed = 1, .audio = {}, .platform = {}}};
};

TEST_F(SceneBindings,
       EveryControlOfBothScenesCallsAnOperationOfItsTargetOnEveryScreenInBothLanguages) {
    // Kept over all the runs, while the faults start empty for each scene: an operation that
    // exists in just one scene or mode still counts as reached at the end.
    std::set<std::string> seen;
    // Two languages, eight screens and two modes make 32 rounds, each loading both scenes on the
    // same device: 64 builds in all.
    for (int32_t lang : {kEnglish, kArabic})
        for (const Vec2& screen : kScreens)
            for (bool classGame : {false, true}) {
                SCOPED_TRACE(std::to_string(static_cast<int>(screen.x)) + "x" +
                             std::to_string(static_cast<int>(screen.y)) + (lang ? " ar" : " en") +
                             (classGame ? " class game" : " level"));
                // The settings, the screen size and the quiz's state are all set before the load,
                // because the scene is built from them during it.
                d.settings().SetInt("first_start", 1);
                d.settings().SetInt("language", lang);
                d.screenSize = screen;
                for (const char* scene : {"MainMenu", "QuizScene"}) {
                    QuizStatics& q = Quiz(d);
                    q.isNetworking = classGame;
                    q.currentLevel = 0;
                    q.maxLives = 3;
                    d.LoadSceneNow(scene);
                    d.Frame();
                    std::vector<std::string> faults;
                    for (auto& r : d.roots()) CheckBindings(*r, faults, seen);
                    // Comparing with an empty list, rather than asking for its size, makes a
                    // failure print every fault of the scene at once.
                    EXPECT_EQ(faults, std::vector<std::string>{}) << scene;
                }
            }
    // The walk reached the controls of every kind of target: the menu's and the level tiles',
    // the editor's, the browsers' messages, the windows' animations and the game's answers.
    for (const char* op :
         {"btn_Create_Server", "Slider_PlayersCount", "Save_ClientName", "StartGame",
          "ChangeAppLanguage", "ChooseSetting", "Slider_SoundVolume", "Save_SettingsName",
          "EditQuestion", "SelectedFile", "LoadRepoartFile", "AnimationHasBeenFinished",
          "Send_Answer_To_Others", "Send_Question_To_Cients", "Hide"})
        EXPECT_TRUE(seen.count(op)) << op;
}

// A scene that a builder gets wrong, and what its build says.
struct Misbinding {
    // The label for the trace, the builder run on a bare canvas, and a pattern to be found in what
    // the dying process prints; a part of the whole message is enough.
    const char* what;
    std::function<void(GameObject& canvas)> build;
    const char* message;
};

Button& AButton(GameObject& canvas) {
    return kit::TextButton(canvas, "B", kit::Fill(0, 0, 1, 1), "b", kit::palette::kPrimary);
}

TEST_F(SceneBindings, AWrongBindingStopsTheScenesBuild) {
    // In this style the child process starts the test program afresh and runs this test up to the
    // death check, so the code before the check must give the same result when run again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Misbinding cases[] = {
        {"a misspelt operation",
         [](GameObject& canvas) {
             GameObject& window = kit::Node(canvas, "W", kit::Fill(0, 0, 1, 1));
             // The window is passed as an object, yet the name is looked up on its ShowHide
             // component, which the message names.
             kit::BindShowHide(AButton(canvas), window, "Hdie");
         },
         "no operation Hdie on ShowHide"},
        {"an operation of another component",
         [](GameObject& canvas) {
             auto& target = canvas.CreateChild("M").AddComponent<LanguagesManager>();
             kit::Bind(AButton(canvas).onClick, target, "Show");
         },
         "no operation Show on LanguagesManager"},
        {"too few arguments",
         [](GameObject& canvas) {
             auto& target = canvas.CreateChild("M").AddComponent<LanguagesManager>();
             kit::Bind(AButton(canvas).onClick, target, "ChangeAppLanguage");
         },
         "ChangeAppLanguage on LanguagesManager takes 1 arguments, bound with 0"},
        {"an argument of the wrong type",
         [](GameObject& canvas) {
             auto& target = canvas.CreateChild("M").AddComponent<LanguagesManager>();
             // The count is right, so it is the type that stops the build: the text "1" is not
             // turned into a number. Arguments are numbered from 1 in the message.
             kit::Bind(AButton(canvas).onClick, target, "ChangeAppLanguage", {std::string("1")});
         },
         "argument 1 is bound with the wrong type"},
        {"an operation that takes the event's arguments",
         [](GameObject& canvas) {
             auto& list = canvas.CreateChild("L").AddComponent<ButtonsList>();
             auto& target = canvas.CreateChild("M").AddComponent<LanguagesManager>();
             kit::BindPassingArgs(list.onSendQuestion, target, "Send_Question_To_Clients");
         },
         "no operation Send_Question_To_Clients on LanguagesManager"},
        {"a card's button",
         [](GameObject& canvas) {
             auto& target = canvas.CreateChild("M").AddComponent<LanguagesManager>();
             // The name reaches the kit through the card's description instead of a direct Bind,
             // and must be checked all the same.
             kit::CardWindow(canvas, {"Window", {"Title", "العنوان"}},
                             {kit::CardButton("Yes", kit::Fill(0, 0, 0.5f, 0.3f), {"Yes", "نعم"},
                                              kit::palette::kGood)
                                  .Calls(target, "ChangeAppLanguag", {int32_t{1}})});
         },
         "no operation ChangeAppLanguag on LanguagesManager"},
        {"a message that nobody receives",
         [](GameObject& canvas) {
             GameObject& receiver = canvas.CreateChild("Receiver");
             // The receiver does have a component, so the case is about the missing operation and
             // not about an empty object.
             receiver.AddComponent<LanguagesManager>();
             kit::RequireReceiver(receiver, "SelectedFile");
         },
         "Receiver has no component with the operation SelectedFile"},
    };
    for (const Misbinding& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case registers its builder under the same name, just before loading it. The builder
        // refers to an element of cases, which outlives the load.
        d.RegisterScene("Broken", [&c](Device& device) {
            GameObject& canvas = device.CreateObject("Canvas");
            canvas.AddComponent<RectTransform>().Stretch();
            c.build(canvas);
        });
        // The load runs in the child process, so this device never holds a half-built scene and
        // the next case starts clean. A build that goes through fails the check, as does one that
        // dies with another message.
        EXPECT_DEATH(d.LoadSceneNow("Broken"), c.message);
    }
}

}  // namespace
}  // namespace qm
