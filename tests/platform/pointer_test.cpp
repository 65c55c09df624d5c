#include "platform/pointer.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

GameObject& Box(GameObject& parent, std::string name, Vec2 min, Vec2 max) {
    GameObject& o = parent.CreateChild(std::move(name));
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = min;
    rt.anchorMax = max;
    rt.sizeDelta = {0, 0};
    o.AddComponent<Image>();
    return o;
}

// A 1280x800 canvas: button A on the left half, B on the right half, each counting its clicks.
struct Scene {
    Device d;
    GameObject* canvas;
    Button *a, *b;
    int clicksA = 0, clicksB = 0;
    Scene() {
        canvas = &d.CreateObject("Canvas");
        canvas->AddComponent<RectTransform>().Stretch();
        a = &Box(*canvas, "A", {0, 0}, {0.5f, 1}).AddComponent<Button>();
        b = &Box(*canvas, "B", {0.5f, 0}, {1, 1}).AddComponent<Button>();
        a->onClick.AddListener([this](const Args&) { ++clicksA; });
        b->onClick.AddListener([this](const Args&) { ++clicksB; });
    }
};

TEST(PointerInput, AClickIsDownAndUpOnTheSameButton) {
    const Vec2 onA{100, 100}, onB{1000, 100};
    struct Case {
        const char* name;
        std::vector<Vec2> path;  // down at the first point, moves, up at the last
        int a, b;
    } cases[] = {{"down and up on A", {onA, onA}, 1, 0},
                 {"down on A, up on B", {onA, onB}, 0, 0},
                 {"down on A, out to B and back", {onA, onB, onA}, 1, 0},
                 {"down on B, up on B after a move inside it", {onB, {900, 300}}, 0, 1}};
    for (auto& c : cases) {
        Scene s;
        PointerInput p(s.d);
        p.Down(c.path.front());
        for (size_t i = 1; i + 1 < c.path.size(); ++i) p.Move(c.path[i]);
        p.Up(c.path.back());
        EXPECT_EQ(s.clicksA, c.a) << c.name;
        EXPECT_EQ(s.clicksB, c.b) << c.name;
    }
}

TEST(PointerInput, PressAndHoverFollowThePointer) {
    Scene s;
    PointerInput p(s.d);
    p.Move({100, 100});
    EXPECT_EQ(p.hovered(), s.a);
    EXPECT_EQ(p.pressed(), nullptr);
    p.Down({100, 100});
    EXPECT_EQ(p.pressed(), s.a);
    p.Move({1000, 100});
    EXPECT_EQ(p.pressed(), nullptr) << "the press shows only while over its button";
    EXPECT_EQ(p.hovered(), s.b);
    p.Up({1000, 100});
    p.Leave();
    EXPECT_EQ(p.hovered(), nullptr);

    // Whatever lies on top takes the press: a full-screen shade shields both buttons.
    Box(*s.canvas, "Shade", {0, 0}, {1, 1});
    p.Down({100, 100});
    p.Up({100, 100});
    EXPECT_EQ(s.clicksA, 0);
    // A button destroyed while held is simply gone.
    Scene t;
    PointerInput q(t.d);
    q.Down({100, 100});
    t.a->gameObject().Destroy();
    t.d.Frame();
    q.Up({100, 100});
    EXPECT_EQ(q.pressed(), nullptr);
}

TEST(PointerInput, DragAndWheelScrollAndADragIsNoClick) {
    Scene s;
    GameObject& view = Box(*s.canvas, "List", {0.25f, 0.25f}, {0.75f, 0.75f});  // 400 units tall
    auto& scroll = view.AddComponent<ScrollRect>();
    GameObject& viewport = Box(view, "Viewport", {0, 0}, {1, 1});
    GameObject& content = viewport.CreateChild("Content");
    auto& crt = content.AddComponent<RectTransform>();
    crt.anchorMin = {0, 1};
    crt.anchorMax = {1, 1};
    crt.pivot = {0.5f, 1};
    crt.sizeDelta = {0, 1000};  // 600 more than the viewport
    scroll.viewport = viewport.GetComponent<RectTransform>();
    scroll.content = &crt;
    int rowClicks = 0;
    Box(content, "Row", {0, 0.9f}, {1, 1})
        .AddComponent<Button>()
        .onClick.AddListener([&](const Args&) { ++rowClicks; });

    PointerInput p(s.d);
    const Vec2 row{640, 560};
    p.Down(row);
    p.Up(row);
    EXPECT_EQ(rowClicks, 1);

    p.Down(row);
    p.Move({640, 565});  // within the threshold: still a press
    EXPECT_FALSE(p.dragging());
    p.Move({640, 610});
    EXPECT_TRUE(p.dragging());
    p.Up({640, 610});
    EXPECT_EQ(rowClicks, 1) << "a drag presses nothing";
    // Dragged up by 50 units: the content follows the pointer from the first point on.
    EXPECT_NEAR(crt.anchoredPosition.y, 50, 1e-3);

    p.Wheel({640, 400}, -1);  // towards the user: later content
    EXPECT_NEAR(crt.anchoredPosition.y, 50 + PointerInput::kWheelStep, 1e-3);
    p.Wheel({640, 400}, 10);
    EXPECT_FLOAT_EQ(crt.anchoredPosition.y, 0) << "clamped at the top";
    p.Wheel({100, 700}, -1);  // outside the list
    EXPECT_FLOAT_EQ(crt.anchoredPosition.y, 0);
}

TEST(PointerInput, TheFocusedFieldTakesTypingUntilTheEditEnds) {
    Scene s;
    auto& field = Box(*s.canvas, "Name", {0.1f, 0.8f}, {0.4f, 0.9f}).AddComponent<InputField>();
    field.characterLimit = 5;
    std::vector<std::string> ended;
    field.onEndEdit.AddListener(
        [&](const Args& a) { ended.push_back(std::any_cast<std::string>(a[0])); });

    PointerInput p(s.d);
    p.Type("ignored");  // no field has the focus yet
    EXPECT_EQ(field.text(), "");
    p.Down({300, 680});
    p.Up({300, 680});
    EXPECT_EQ(p.focused(), &field);
    p.Type("ab");
    p.Type("\xC3\xA9");  // é
    p.Paste("c\nde");
    EXPECT_EQ(field.text(),
              "ab\xC3\xA9"
              "c ")
        << "five characters at most, the line break a space";
    p.Backspace();
    p.Backspace();
    EXPECT_EQ(field.text(), "ab\xC3\xA9");
    p.Backspace();
    EXPECT_EQ(field.text(), "ab") << "one backspace removes the whole two-byte character";

    // A press elsewhere ends the edit once; it does not start another.
    p.Down({1000, 100});
    p.Up({1000, 100});
    EXPECT_EQ(p.focused(), nullptr);
    EXPECT_EQ(ended, (std::vector<std::string>{"ab"}));
    EXPECT_EQ(s.clicksB, 1);
    p.EndEdit();
    EXPECT_EQ(ended.size(), 1u);

    field.interactable = false;
    p.Down({300, 680});
    EXPECT_EQ(p.focused(), nullptr) << "a field that is not interactable takes no focus";
}

TEST(PointerInput, ArrowsStepTheCaretOnScreenAndAClickPutsItAtTheEnd) {
    // Left steps towards the logical start in a left-to-right field, towards its end in an
    // Arabic one; Home and End are logical.
    struct Case {
        std::string text, keys, typed, result;
    };
    const std::vector<Case> cases = {
        {"Paris", "LL", "X", "ParXis"},
        {"Paris", "HR", "X", "PXaris"},
        // سلم: after its first letter, then before its last.
        {"\xD8\xB3\xD9\x84\xD9\x85", "HL", "\xD8\xA7", "\xD8\xB3\xD8\xA7\xD9\x84\xD9\x85"},
        {"\xD8\xB3\xD9\x84\xD9\x85", "R", "\xD8\xA7", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
        {"Paris", "HE", "!", "Paris!"},
    };
    for (const Case& c : cases) {
        Scene s;
        auto& field = Box(*s.canvas, "Name", {0.1f, 0.8f}, {0.4f, 0.9f}).AddComponent<InputField>();
        field.SetText(c.text);
        field.SetCaret(0);
        PointerInput p(s.d);
        p.Down({300, 680});
        p.Up({300, 680});
        EXPECT_EQ(field.caret(), field.length()) << c.text;
        for (char k : c.keys) {
            if (k == 'L') p.Arrow(-1);
            if (k == 'R') p.Arrow(1);
            if (k == 'H') p.Home();
            if (k == 'E') p.End();
        }
        p.Type(c.typed);
        EXPECT_EQ(field.text(), c.result) << c.text << " " << c.keys;
        p.Backspace();
        EXPECT_EQ(field.text(), c.text) << "backspace takes back what was typed at the caret";
    }
}

TEST(PointerInput, AnInteractableSliderFollowsTheDrag) {
    Scene s;
    GameObject& o = Box(*s.canvas, "Slider", {0.25f, 0.9f}, {0.75f, 1});  // x 320..960
    auto& slider = o.AddComponent<Slider>();
    slider.SetMaxValue(10);
    slider.wholeNumbers = true;
    PointerInput p(s.d);
    p.Down({320 + 64 * 3, 780});
    EXPECT_EQ(slider.value(), 3);
    p.Move({2000, 780});
    EXPECT_EQ(slider.value(), 10);
    p.Up({2000, 780});
    slider.interactable = false;
    p.Down({320, 780});
    EXPECT_EQ(slider.value(), 10);
    p.Up({320, 780});
    // In a mirrored layout (the box is its own mirror image) it grows from the right.
    s.d.mirrorLayout = true;
    slider.interactable = true;
    p.Down({320 + 64 * 3, 780});
    EXPECT_EQ(slider.value(), 7);
}

}  // namespace
}  // namespace qm
