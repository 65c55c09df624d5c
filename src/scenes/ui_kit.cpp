#include "scenes/ui_kit.h"

#include "services/languages.h"

namespace qm::kit {

void ShowHide::BindMethods(MethodTable& t) {
    t.Bind("Show", &ShowHide::Show);
    t.Bind("Hide", &ShowHide::Hide);
    t.Bind("Toggle", &ShowHide::Toggle);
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

GameObject& Panel(GameObject& parent, std::string name, const Anchors& a, Color color, float radius) {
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
    Label(o, "Text", Fill(0, 0, 1, 1, 6), std::move(text), fontSize, textColor);
    return b;
}

void BindShowHide(Button& button, GameObject& target, const char* op) {
    auto& sh = button.gameObject().AddComponent<ShowHide>();
    sh.target = &target;
    button.onClick.AddCall(sh, op);
}

Text& Tr(Text& text, std::string arabic) {
    text.gameObject().AddComponent<ChangeLanguage>().Languages = {text.text, std::move(arabic)};
    return text;
}

Button& Tr(Button& button, std::string arabic) {
    if (GameObject* label = button.gameObject().Find("Text"))
        if (auto* t = label->GetComponent<Text>()) Tr(*t, std::move(arabic));
    return button;
}

}  // namespace qm::kit
