/*
 * Builds interface objects in code. Each builder makes a child of the given parent, copies an
 * Anchors value into its RectTransform and adds components; larger builders are made from smaller
 * ones and find some children by name, such as "Card" and "Text". Tall stores two placements for
 * Responsive to switch between, and Tr pairs the English text already set with an Arabic one, so
 * placement and text must be set before those calls.
 */
#include "scenes/ui_kit.h"

#include "services/languages.h"

namespace qm::kit {

namespace pal = palette;

void ShowHide::BindMethods(MethodTable& t) {
    t.Bind("Show", &ShowHide::Show);
    t.Bind("Hide", &ShowHide::Hide);
    t.Bind("Toggle", &ShowHide::Toggle);
}

bool IsTall(const Device& d) {
    return d.screenSize.y > d.screenSize.x;
}

void Responsive::Apply() {
    auto* rt = gameObject().GetComponent<RectTransform>();
    // Until Tall has filled both placements they hold the default full stretch, which would
    // overwrite the object's real place.
    if (!configured || !rt) return;
    int shape = IsTall(device()) ? 1 : 0;
    // applied_ starts at -1, so the first call places the object. After that the rect is written
    // only when the shape flips, and a direct change to it lasts until then.
    if (shape == applied_) return;
    applied_ = shape;
    const Anchors& a = shape ? tall : wide;
    rt->anchorMin = a.min;
    rt->anchorMax = a.max;
    rt->sizeDelta = a.sizeDelta;
    rt->anchoredPosition = a.position;
    rt->pivot = a.pivot;
}

static void FollowScreenShape(GameObject& o) {
    if (auto* r = o.GetComponent<Responsive>()) r->Apply();
    for (auto& child : o.children()) FollowScreenShape(*child);
}

void FollowScreenShape(Device& d) {
    for (auto& root : d.roots()) FollowScreenShape(*root);
}

GameObject& Tall(GameObject& o, const Anchors& tall) {
    auto* rt = o.GetComponent<RectTransform>();
    QM_ASSERT(rt != nullptr, "a responsive object needs a RectTransform");
    auto& r = o.AddComponent<Responsive>();
    r.wide = {rt->anchorMin, rt->anchorMax, rt->sizeDelta, rt->anchoredPosition, rt->pivot};
    r.tall = tall;
    r.configured = true;
    r.Apply();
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
    GameObject& o = Panel(parent, std::move(name), a, color, 14);
    auto& b = o.AddComponent<Button>();
    // The margin of 6 gives a sizeDelta of -12, so a 200 wide button leaves 188 for its label.
    Label(o, "Text", Fill(0, 0, 1, 1, 6), std::move(text), fontSize, textColor);
    return b;
}

GameObject& CardWindow(GameObject& canvas, std::string name, std::string title, std::string arabic,
                       Anchors card, Anchors tallCard) {
    GameObject& shade = Panel(canvas, std::move(name), Fill(0, 0, 1, 1), pal::kShade, 0);
    shade.SetActive(false);
    GameObject& c = Tall(Panel(shade, "Card", card, pal::kCard, 22), tallCard);
    Tr(Label(c, "Title", Fill(0.05f, 0.84f, 0.95f, 0.97f), std::move(title), 34, pal::kInk),
       std::move(arabic))
        .bold = true;
    return shade;
}

GameObject& AskWindow(GameObject& canvas, std::string name, std::string title, std::string arabic,
                      Anchors tallCard) {
    GameObject& w = CardWindow(canvas, std::move(name), std::move(title), std::move(arabic),
                               Fill(0.3f, 0.32f, 0.7f, 0.68f), tallCard);
    // Moves the title from the 0.84 to 0.97 band of the card to 0.5 to 0.9. Its sizeDelta is zero,
    // so the anchors alone set its height.
    auto* rect = w.Find("Card")->Find("Title")->GetComponent<RectTransform>();
    rect->anchorMin.y = 0.5f;
    rect->anchorMax.y = 0.9f;
    return w;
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

ListView ScrollList(GameObject& frame, GameObject& rowTemplate, float rowHeight) {
    GameObject& viewport = Node(frame, "Viewport", Fill(0.02f, 0.04f, 0.95f, 0.96f));
    GameObject& content = Node(viewport, "Content", {{0, 1}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 1}});
    // Both vertical anchors are 1, so sizeDelta.y is the panel's whole height, and the pivot at
    // the top makes it grow downwards. The height is measured once, so `frame` must be placed
    // before this call.
    auto* contentRect = content.GetComponent<RectTransform>();
    // The panel never gets shorter than the view it scrolls in.
    contentRect->sizeDelta.y = viewport.GetComponent<RectTransform>()->WorldRect().h;
    rowTemplate.SetParent(&content);
    auto* rowRect = rowTemplate.GetComponent<RectTransform>();
    rowRect->anchorMin = {0, 1};
    rowRect->anchorMax = {1, 1};
    // With the pivot on the row's bottom edge, an offset of -rowHeight brings its top to the
    // panel's top: a row of 80 spans from 0 down to -80.
    rowRect->pivot = {0.5f, 0};
    rowRect->sizeDelta = {0, rowHeight};
    rowRect->anchoredPosition = {0, -rowHeight};
    rowTemplate.SetActive(false);
    auto& bar =
        Node(frame, "Scrollbar", Fill(0.96f, 0.04f, 0.99f, 0.96f)).AddComponent<Scrollbar>();
    auto& scroll = frame.AddComponent<ScrollRect>();
    scroll.viewport = viewport.GetComponent<RectTransform>();
    scroll.content = contentRect;
    scroll.verticalScrollbar = &bar;
    return {contentRect, &rowTemplate, &bar};
}

// Each call adds another ShowHide to the button, so one button can act on several targets. `op`
// must be a name bound in ShowHide::BindMethods.
void BindShowHide(Button& button, GameObject& target, const char* op) {
    auto& sh = button.gameObject().AddComponent<ShowHide>();
    sh.target = &target;
    button.onClick.AddCall(sh, op);
}

// The list follows the Language enum: entry 0 is English, entry 1 Arabic. The English text is
// copied now, so a text set later is replaced when the language is next applied.
Text& Tr(Text& text, std::string arabic) {
    text.gameObject().AddComponent<ChangeLanguage>().Languages = {text.text, std::move(arabic)};
    return text;
}

// ChangeTheLanguage prefers a Text on the same object, so the field's object must have none, as
// InputBox builds it.
InputField& Tr(InputField& field, std::string arabic) {
    field.gameObject().AddComponent<ChangeLanguage>().Languages = {field.placeholder,
                                                                   std::move(arabic)};
    return field;
}

Button& Tr(Button& button, std::string arabic) {
    if (GameObject* label = button.gameObject().Find("Text"))
        if (auto* t = label->GetComponent<Text>()) Tr(*t, std::move(arabic));
    return button;
}

}  // namespace qm::kit
