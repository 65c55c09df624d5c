/*
 * Builds UI objects from anchors and wires their controls, so that screens are put together from a
 * few calls. The larger builders rest on the smaller: a card window is a shade panel holding a
 * card panel, with a label and buttons on it, and controls get their actions through Bind, which
 * checks the operation against the target's method table while the screen is being built. Layouts
 * that differ by screen shape are kept in a Responsive component, filled by Tall and then
 * optionally by Roomy, and reapplied over the whole object tree by FollowScreenShape.
 */
#include "scenes/ui_kit.h"

#include <typeindex>

#include "services/languages.h"

namespace qm::kit {

namespace pal = palette;

// Registering the three operations by name is what lets Bind find them, as it looks operations up
// in this table.
void ShowHide::BindMethods(MethodTable& t) {
    t.Bind(show_op::Show, &ShowHide::Show);
    t.Bind(show_op::Hide, &ShowHide::Hide);
    t.Bind(show_op::Toggle, &ShowHide::Toggle);
}

// Turns a misspelt operation name into a failure at build time that names the control's path,
// rather than at the click.
static const Method& OperationOf(Component& target, std::string_view op) {
    const Method* m = target.Methods().Find(op);
    QM_ASSERT(m != nullptr, "no operation " + std::string(op) + " on " + target.Kind() +
                                " for a control of " + target.gameObject().Path());
    return *m;
}

// The arguments are fixed here and stored with the call. Their count and exact types must match
// the method: std::type_index does no conversion, so an int bound for a float parameter fails the
// assert.
void Bind(UIEvent& event, Component& target, std::string_view op, Args args) {
    const Method& m = OperationOf(target, op);
    const std::string what = std::string(op) + " on " + target.Kind();
    QM_ASSERT(args.size() == m.argTypes.size(),
              what + " takes " + std::to_string(m.argTypes.size()) + " arguments, bound with " +
                  std::to_string(args.size()));
    for (size_t i = 0; i < args.size(); ++i)
        QM_ASSERT(std::type_index(args[i].type()) == m.argTypes[i],
                  what + ": argument " + std::to_string(i + 1) + " is bound with the wrong type");
    event.AddCall(target, std::string(op), std::move(args));
}

// Used when the event supplies the arguments as it fires, so only the operation's existence is
// checked here, not its argument types.
void BindPassingArgs(UIEvent& event, Component& target, std::string_view op) {
    OperationOf(target, op);
    event.AddDynamicCall(target, std::string(op));
}

// For messages addressed to an object rather than to a component: one component with the operation
// is enough.
void RequireReceiver(GameObject& receiver, std::string_view op) {
    bool found = false;
    for (auto& c : receiver.components())
        if (c->Methods().Find(op)) found = true;
    QM_ASSERT(found, receiver.Path() + " has no component with the operation " + std::string(op));
}

// A square screen counts as wide.
bool IsTall(const Device& d) {
    return d.screenSize.y > d.screenSize.x;
}

void Responsive::Apply() {
    auto* rt = gameObject().GetComponent<RectTransform>();
    if (!configured || !rt) return;
    // The roomy layout applies only while the other object is itself switched off; switching it
    // does not call Apply from here, so the new layout waits for the next call.
    const bool roomy = roomyWhenOff && !roomyWhenOff->activeSelf();
    // Bit 0 is tall and bit 1 is roomy, so a tall screen with the other object off gives 1 + 2 = 3
    // and picks roomyTall.
    const int shape = (IsTall(device()) ? 1 : 0) + (roomy ? 2 : 0);
    // Rewrites the rectangle only when the shape changes, so a position set by other code survives
    // repeated calls, and anchors edited for the current shape are not picked up.
    if (shape == applied_) return;
    applied_ = shape;
    const Anchors& a = roomy ? (shape & 1 ? roomyTall : roomyWide) : (shape & 1 ? tall : wide);
    rt->anchorMin = a.min;
    rt->anchorMax = a.max;
    rt->sizeDelta = a.sizeDelta;
    rt->anchoredPosition = a.position;
    rt->pivot = a.pivot;
}

static void FollowScreenShape(GameObject& o) {
    if (auto* r = o.GetComponent<Responsive>()) r->Apply();
    // Goes into inactive children too, so a hidden window already has the right layout when it is
    // shown.
    for (auto& child : o.children()) FollowScreenShape(*child);
}

void FollowScreenShape(Device& d) {
    for (auto& root : d.roots()) FollowScreenShape(*root);
}

GameObject& Tall(GameObject& o, const Anchors& tall) {
    auto* rt = o.GetComponent<RectTransform>();
    QM_ASSERT(rt != nullptr, "a responsive object needs a RectTransform");
    auto& r = o.AddComponent<Responsive>();
    // The present rectangle becomes the wide layout, so the object must be placed before this
    // call; Apply may overwrite it at once on a tall screen.
    r.wide = {rt->anchorMin, rt->anchorMax, rt->sizeDelta, rt->anchoredPosition, rt->pivot};
    r.tall = tall;
    r.configured = true;
    r.Apply();
    return o;
}

// Needs Tall first, which adds the component and marks it configured. `whenOff` is kept by
// pointer, so it has to outlive this object's use of it.
GameObject& Roomy(GameObject& o, GameObject& whenOff, const Anchors& wide, const Anchors& tall) {
    auto* r = o.GetComponent<Responsive>();
    QM_ASSERT(r != nullptr && r->configured, "a roomy object is responsive first");
    r->roomyWhenOff = &whenOff;
    r->roomyWide = wide;
    r->roomyTall = tall;
    r->Apply();
    return o;
}

GameObject& Node(GameObject& parent, std::string name, const Anchors& a) {
    GameObject& o = parent.CreateChild(std::move(name));
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = a.min;
    rt.anchorMax = a.max;
    rt.sizeDelta = a.sizeDelta;
    rt.anchoredPosition = a.position;
    rt.pivot = a.pivot;
    return o;
}

GameObject& Panel(GameObject& parent, std::string name, const Anchors& a, Color color,
                  float radius) {
    GameObject& o = Node(parent, std::move(name), a);
    auto& img = o.AddComponent<Image>();
    img.color = color;
    img.cornerRadius = radius;
    return o;
}

Text& Label(GameObject& parent, std::string name, const Anchors& a, std::string text, int fontSize,
            Color color, TextAnchor align) {
    GameObject& o = Node(parent, std::move(name), a);
    auto& t = o.AddComponent<Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    t.color = color;
    t.alignment = align;
    return t;
}

Button& TextButton(GameObject& parent, std::string name, const Anchors& a, std::string text,
                   Color color, Color textColor, int fontSize) {
    // The label child must be called "Text", because the Button form of Tr finds it by that name.
    GameObject& o = Panel(parent, std::move(name), a, color, 14);
    auto& b = o.AddComponent<Button>();
    Label(o, "Text", Fill(0, 0, 1, 1, 6), std::move(text), fontSize, textColor);
    return b;
}

CardSpec AskCard(std::string name, Words question, Anchors tallCard) {
    return {std::move(name), std::move(question), Fill(0.3f, 0.32f, 0.7f, 0.68f), tallCard,
            Fill(0.05f, 0.5f, 0.95f, 0.9f)};
}

// Looks the button up by its object name, not its caption, so a translated caption does not
// matter.
Button& CardWindowParts::button(std::string_view name) const {
    GameObject* o = card.Find(name);
    Button* b = o ? o->GetComponent<Button>() : nullptr;
    QM_ASSERT(b != nullptr, "no button " + std::string(name) + " on " + card.Path());
    return *b;
}

CardWindowParts CardWindow(GameObject& parent, const CardSpec& layout,
                           const std::vector<CardButton>& buttons,
                           const std::function<void(GameObject& card)>& content) {
    GameObject& shade = Panel(parent, layout.name, Fill(0, 0, 1, 1), pal::kShade, 0);
    // The window starts hidden; since the card is a child of the shade, showing or hiding the
    // shade handles both.
    shade.SetActive(false);
    GameObject& card = Tall(Panel(shade, "Card", layout.card, pal::kCard, 22), layout.tallCard);
    Text& title =
        Tr(Label(card, "Title", layout.titleAt, layout.title.english, layout.titleSize, pal::kInk),
           layout.title.arabic);
    title.bold = layout.titleBold;
    if (layout.titleTall) Tall(title, *layout.titleTall);
    CardWindowParts parts{shade, card, title};
    // Content is created before the buttons, so the buttons come after it among the card's
    // children.
    if (content) content(card);
    AddCardButtons(parts, buttons);
    return parts;
}

// Separate from CardWindow so that buttons can also be added to a finished card. A Call button
// needs a non-null target, which is dereferenced here, and arguments that pass Bind's checks.
void AddCardButtons(const CardWindowParts& parts, const std::vector<CardButton>& buttons) {
    for (const CardButton& b : buttons) {
        Button& button = Tr(TextButton(parts.card, b.name, b.at, b.label.english, b.color,
                                       {1, 1, 1, 1}, b.fontSize),
                            b.label.arabic);
        if (b.tall) Tall(button, *b.tall);
        switch (b.does) {
            case CardButton::Does::Nothing:
                break;
            case CardButton::Does::Close:
                BindShowHide(button, parts.window, show_op::Hide);
                break;
            case CardButton::Does::Call:
                Bind(button.onClick, *b.target, b.op, b.args);
                break;
        }
    }
}

InputField& InputBox(GameObject& parent, std::string name, const Anchors& a,
                     std::string placeholder, int limit) {
    GameObject& box = Panel(parent, std::move(name), a, Color::Rgb(246, 248, 253), 12);
    auto& f = box.AddComponent<InputField>();
    f.placeholder = std::move(placeholder);
    f.characterLimit = limit;
    f.color = pal::kInk;
    return f;
}

ListView ScrollList(GameObject& frame, GameObject& rowTemplate, float rowHeight,
                    const Anchors& viewportAt, const Anchors& scrollbarAt) {
    GameObject& viewport = Node(frame, "Viewport", viewportAt);
    // Anchored and pivoted at the top edge, so a greater height extends the content downwards and
    // the first row stays in place.
    GameObject& content = Node(viewport, "Content", {{0, 1}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 1}});
    auto* contentRect = content.GetComponent<RectTransform>();
    // The panel never gets shorter than the view it scrolls in.
    contentRect->sizeDelta.y = viewport.GetComponent<RectTransform>()->WorldRect().h;
    rowTemplate.SetParent(&content);
    auto* rowRect = rowTemplate.GetComponent<RectTransform>();
    rowRect->anchorMin = {0, 1};
    rowRect->anchorMax = {1, 1};
    rowRect->pivot = {0.5f, 0};
    rowRect->sizeDelta = {0, rowHeight};
    // With the pivot on the row's bottom edge, a row 60 high sits at -60 and so spans 0 to 60
    // below the content's top.
    rowRect->anchoredPosition = {0, -rowHeight};
    // The template stays inactive as a pattern for rows and is handed back in the ListView.
    rowTemplate.SetActive(false);
    auto& bar = Node(frame, "Scrollbar", scrollbarAt).AddComponent<Scrollbar>();
    auto& scroll = frame.AddComponent<ScrollRect>();
    scroll.viewport = viewport.GetComponent<RectTransform>();
    scroll.content = contentRect;
    scroll.verticalScrollbar = &bar;
    return {contentRect, &rowTemplate, &bar};
}

void BindShowHide(Button& button, GameObject& target, const char* op) {
    // The ShowHide sits on the button, not on the target, and each call adds another, so one
    // button can act on several objects.
    auto& sh = button.gameObject().AddComponent<ShowHide>();
    sh.target = &target;
    Bind(button.onClick, sh, op);
}

Text& Tr(Text& text, std::string arabic) {
    // The text at this moment is taken as the first language, so set the English before calling;
    // the Arabic goes second.
    text.gameObject().AddComponent<ChangeLanguage>().Languages = {text.text, std::move(arabic)};
    return text;
}

InputField& Tr(InputField& field, std::string arabic) {
    field.gameObject().AddComponent<ChangeLanguage>().Languages = {field.placeholder,
                                                                   std::move(arabic)};
    return field;
}

Button& Tr(Button& button, std::string arabic) {
    // A button without a "Text" child holding a Text component is returned untranslated, with no
    // error.
    if (GameObject* label = button.gameObject().Find("Text"))
        if (auto* t = label->GetComponent<Text>()) Tr(*t, std::move(arabic));
    return button;
}

}  // namespace qm::kit
