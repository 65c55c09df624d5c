// Small builders for the scenes' interface: panels, labels and buttons laid out by anchors.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace qm::kit {

struct Anchors {
    Vec2 min{0, 0}, max{1, 1};
    Vec2 sizeDelta{0, 0};
    Vec2 position{0, 0};
    Vec2 pivot{0.5f, 0.5f};
};

// Anchored between fractions of the parent, with a margin in reference units on every side.
inline Anchors Fill(float x0, float y0, float x1, float y1, float margin = 0) {
    return {{x0, y0}, {x1, y1}, {-2 * margin, -2 * margin}, {0, 0}, {0.5f, 0.5f}};
}
// A fixed size at a point of the parent (fractions), offset by `position`.
inline Anchors At(float ax, float ay, float w, float h, Vec2 position = {0, 0}) {
    return {{ax, ay}, {ax, ay}, {w, h}, position, {0.5f, 0.5f}};
}

GameObject& Node(GameObject& parent, std::string name, const Anchors& a);
GameObject& Panel(GameObject& parent, std::string name, const Anchors& a, Color color,
                  float radius = 16);
Text& Label(GameObject& parent, std::string name, const Anchors& a, std::string text,
            int fontSize = 28, Color color = {0.12f, 0.14f, 0.2f, 1},
            TextAnchor align = TextAnchor::MiddleCenter);
// A button with a rounded background and a label child named "Text".
Button& TextButton(GameObject& parent, std::string name, const Anchors& a, std::string text,
                   Color color, Color textColor = {1, 1, 1, 1}, int fontSize = 28);

// A text in both interface languages.
struct Words {
    std::string english, arabic;
};

// Binds an event to an operation of `target` with the arguments given here. The operation must
// be in the target's method table and take exactly those arguments: checked now, as the scene is
// built, so a misspelt name fails every test that builds the scene rather than a click.
void Bind(UIEvent& event, Component& target, std::string_view op, Args args = {});
// The same for an operation that receives the event's own arguments (unknown until it fires):
// only the name is checked.
void BindPassingArgs(UIEvent& event, Component& target, std::string_view op);
// An object that receives messages by name must have a component with the operation; a message
// that nobody takes is dropped without a word.
void RequireReceiver(GameObject& receiver, std::string_view op);

// A button along a card's edge: its place, label and colour, then what a press does. One that
// does nothing here is bound by the card's builder.
struct CardButton {
    CardButton(const char* objectName, Anchors place, Words text, Color background)
        : name(objectName), at(place), label(std::move(text)), color(background) {}
    // The label's size; 28 unless given.
    CardButton Font(int size) const {
        CardButton b = *this;
        b.fontSize = size;
        return b;
    }
    // Its own place on a tall screen.
    CardButton OnTall(Anchors a) const {
        CardButton b = *this;
        b.tall = a;
        return b;
    }
    // Hides the card's window.
    CardButton Closes() const {
        CardButton b = *this;
        b.does = Does::Close;
        return b;
    }
    // Calls the operation of `on` with these arguments (checked as the card is made).
    CardButton Calls(Component& on, const char* operation, Args with = {}) const {
        CardButton b = *this;
        b.does = Does::Call;
        b.target = &on;
        b.op = operation;
        b.args = std::move(with);
        return b;
    }

    const char* name;
    Anchors at;
    Words label;
    Color color;
    int fontSize = 28;
    std::optional<Anchors> tall;
    enum class Does { Nothing, Close, Call } does = Does::Nothing;
    Component* target = nullptr;
    const char* op = nullptr;
    Args args;
};

// A window: a full-screen shade, hidden, over a card with a title at its top and its buttons.
struct CardSpec {
    std::string name;
    Words title;
    Anchors card = Fill(0.2f, 0.15f, 0.8f, 0.85f);
    Anchors tallCard = Fill(0.04f, 0.2f, 0.96f, 0.8f);
    Anchors titleAt = Fill(0.05f, 0.84f, 0.95f, 0.97f);
    int titleSize = 34;
    std::optional<Anchors> titleTall = std::nullopt;
    bool titleBold = true;
};
// A short card that asks one thing: the question takes its upper half, the answers go below.
CardSpec AskCard(std::string name, Words question, Anchors tallCard);

struct CardWindowParts {
    GameObject& window;
    GameObject& card;
    Text& title;
    // One of the card's buttons by name; a missing one is a programmer error.
    Button& button(std::string_view name) const;
};
// The card's own content is made by `content`, between its title and its buttons.
CardWindowParts CardWindow(GameObject& parent, const CardSpec& layout,
                           const std::vector<CardButton>& buttons = {},
                           const std::function<void(GameObject& card)>& content = {});
// More buttons on a card, after whatever it holds already.
void AddCardButtons(const CardWindowParts& parts, const std::vector<CardButton>& buttons);

// A one-line text input on a light rounded box.
InputField& InputBox(GameObject& parent, std::string name, const Anchors& a,
                     std::string placeholder, int limit);

// A scroll view inside `frame`: its content panel holds an inactive row template that the list
// components copy, one row below the other from the top.
struct ListView {
    RectTransform* content;
    GameObject* row;
    Scrollbar* bar;
};
ListView ScrollList(GameObject& frame, GameObject& rowTemplate, float rowHeight,
                    const Anchors& viewport = Fill(0.02f, 0.04f, 0.95f, 0.96f),
                    const Anchors& scrollbar = Fill(0.96f, 0.04f, 0.99f, 0.96f));

// Shows, hides or toggles a target object; bound to buttons by name.
namespace show_op {
inline constexpr char Show[] = "Show";
inline constexpr char Hide[] = "Hide";
inline constexpr char Toggle[] = "Toggle";
}  // namespace show_op

class ShowHide : public Component {
    QM_COMPONENT(ShowHide, Component)
  public:
    static void BindMethods(MethodTable& t);
    Ref<GameObject> target;
    void Show() {
        if (target) target->SetActive(true);
    }
    void Hide() {
        if (target) target->SetActive(false);
    }
    void Toggle() {
        if (target) target->SetActive(!target->activeSelf());
    }
};

// A button that shows, hides or toggles another object.
void BindShowHide(Button& button, GameObject& target, const char* op);

// Where an object sits when the screen is taller than wide (a phone held upright): its anchors
// from the scene are the ones for a wide screen. Follows the screen's shape whenever it changes.
class Responsive : public Component {
    QM_COMPONENT(Responsive, Component)
  public:
    static void BindMethods(MethodTable&) {}
    Anchors wide, tall;
    bool configured = false;
    // While `roomyWhenOff` is switched off, the object takes the room it leaves.
    Ref<GameObject> roomyWhenOff;
    Anchors roomyWide, roomyTall;
    // Puts the object where the screen's shape wants it; does nothing while that is where it is.
    void Apply();

  protected:
    void OnEnable() override { Apply(); }
    void Update() override { Apply(); }
    // Follows changes that input, the network or timed calls make; never due by itself.
    int64_t NextUpdateMicros() const override { return INT64_MAX; }

  private:
    int applied_ = -1;  // 0 wide, 1 tall; 2 and 3 the same with the room of `roomyWhenOff`
};

// Shows an object only while another one is shown, such as a caption beside the value it names.
class ShownWith : public Component {
    QM_COMPONENT(ShownWith, Component)
  public:
    static void BindMethods(MethodTable&) {}
    Ref<GameObject> target, follower;

  protected:
    void Update() override {
        if (target && follower && follower->activeSelf() != target->activeSelf())
            follower->SetActive(target->activeSelf());
    }
    // Follows changes that input, the network or timed calls make; never due by itself.
    int64_t NextUpdateMicros() const override { return INT64_MAX; }
};

// Gives an object its place on a tall screen; its present anchors stay for wide ones.
GameObject& Tall(GameObject& o, const Anchors& tall);
template <typename T>
T& Tall(T& c, const Anchors& tall) {
    Tall(c.gameObject(), tall);
    return c;
}
// Gives a responsive object other places, wide and tall, while `whenOff` is switched off.
GameObject& Roomy(GameObject& o, GameObject& whenOff, const Anchors& wide, const Anchors& tall);
// Whether the screen is taller than wide.
bool IsTall(const Device& d);
// Every responsive object of the scene, hidden ones too, takes the place for the screen's shape
// now: for a window that has just learnt its size, before it draws anything.
void FollowScreenShape(Device& d);

// Marks a button that is not drawn while it cannot be pressed, label and all: an answer button
// without an answer keeps its earlier label, which must not be seen.
class HideWhenLocked : public Component {
    QM_COMPONENT(HideWhenLocked, Component)
  public:
    static void BindMethods(MethodTable&) {}
};

// The text in every interface language: its current text is the English one.
Text& Tr(Text& text, std::string arabic);
Button& Tr(Button& button, std::string arabic);
InputField& Tr(InputField& field, std::string arabic);  // its placeholder

// Every text stays at 4.5:1 or more against what it is drawn on: white on kPrimary, kGood, kBad
// and kMuted; kInk, kMuted, kGood and kBad on kCard and kBackground.
namespace palette {
inline const Color kBackground = Color::Rgb(236, 241, 250);
inline const Color kInk = Color::Rgb(30, 36, 52);
inline const Color kPrimary = Color::Rgb(58, 99, 214);
inline const Color kAccent = Color::Rgb(246, 178, 52);
inline const Color kGood = Color::Rgb(24, 124, 64);
inline const Color kBad = Color::Rgb(200, 50, 50);
inline const Color kCard = Color::Rgb(255, 255, 255);
inline const Color kShade = Color::Rgb(10, 14, 28, 0.6f);
inline const Color kMuted = Color::Rgb(96, 104, 122);
}  // namespace palette

}  // namespace qm::kit
