#include "platform/draw_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"

namespace qm {
namespace {

// Every code point 10 pixels wide and direction marks none, so positions can be worked out by
// hand. A line marked right to left has its caret walk leftwards from its right end (where each
// caret stands in a mixed line is the renderer's to say).
struct TenPerCharacter : TextMeasurer {
    static bool Rtl(std::string_view s) { return s.substr(0, 3) == "\u200F"; }
    int Width(std::string_view s, int, bool) override {
        int n = 0;
        for (size_t i = 0; i < s.size();) n += NextCodePoint(s, i) != 0x200F;
        return 10 * n;
    }
    LineMetrics Lines(std::string_view, int px, bool) override { return {px, px, px * 6 / 5}; }
    int CaretX(std::string_view s, size_t caret, int px, bool bold) override {
        if (!Rtl(s)) return 10 * static_cast<int>(caret);
        return Width(s, px, bold) - 10 * static_cast<int>(caret > 0 ? caret - 1 : 0);
    }
};

// A one-line field at x 128..512 of a 1280-wide canvas on the field colour of the scenes.
InputField& Field(Device& d, const std::string& text) {
    GameObject& canvas = d.CreateObject("Canvas");
    canvas.AddComponent<RectTransform>().Stretch();
    GameObject& box = canvas.CreateChild("Field");
    auto& rt = box.AddComponent<RectTransform>();
    rt.anchorMin = {0.1f, 0.8f};
    rt.anchorMax = {0.4f, 0.9f};
    rt.sizeDelta = {0, 0};
    box.AddComponent<Image>().color = Color::Rgb(246, 248, 253);
    auto& field = box.AddComponent<InputField>();
    field.SetText(text);
    return field;
}

TEST(DrawList, AFieldPlacesItsCaretWhereTheMeasurerSays) {
    // The field spans x 128..512 of a 1280-wide canvas; its text starts 11.2 in (the padding
    // of a 28 px font), so the inner box is 361.6 wide. The caret is 2 px wide.
    const float left = 128 + 11.2f;
    const std::string sin = "\xD8\xB3", lam = "\xD9\x84", mim = "\xD9\x85";  // no lam-alef
    struct Case {
        std::string text;
        size_t caret;
        float x;  // from the inner box's left edge
    };
    const std::vector<Case> cases = {
        {"Paris", 0, 0},
        {"Paris", 2, 20},
        {"Paris", 5, 50},
        // Arabic is set against the right edge and the caret walks leftwards from it.
        {sin + lam + mim, 3, 361.6f - 30},
        {sin + lam + mim, 1, 361.6f - 10},
        {sin + lam + mim, 0, 361.6f - 2},  // kept inside the box
        {"", 0, 0},
        {"a  b", 3, 30},  // spaces as typed
    };
    for (const Case& c : cases) {
        Device d;
        InputField& field = Field(d, c.text);
        field.SetCaret(c.caret);

        TenPerCharacter measurer;
        DrawListBuilder builder(measurer);
        FrameState state;
        state.focused = &field;
        state.caretOn = true;
        DrawList list = builder.Build(d, state, 1);
        ASSERT_FALSE(list.empty());
        const DrawCmd& caret = list.back();
        EXPECT_EQ(caret.kind, DrawCmd::Kind::Fill);
        EXPECT_NEAR(caret.rect.x - left, c.x, 0.01f) << c.text << " at " << c.caret;
    }
}

std::optional<DrawCmd> FirstOf(const DrawList& list, DrawCmd::Kind kind) {
    for (const DrawCmd& c : list)
        if (c.kind == kind) return c;
    return std::nullopt;
}

TEST(DrawList, ALongAddressShowsItsStartAndScrollsOnlyAsFarAsTheCaretNeeds) {
    const float left = 128 + 11.2f, innerW = 361.6f;
    const std::string address = "fe80::1a2b:3c4d:5e6f:7a8b%enp3s0:5127/join";  // 42 wide: 420 px
    const std::string sin = "\xD8\xB3";
    std::string arabic;
    for (int i = 0; i < 40; ++i) arabic += sin;  // 400 px, set from the right
    Device d;
    InputField& field = Field(d, address);
    TenPerCharacter measurer;
    DrawListBuilder builder(measurer);
    FrameState idle;
    std::optional<DrawCmd> text = FirstOf(builder.Build(d, idle, 1), DrawCmd::Kind::Text);
    ASSERT_TRUE(text);
    // Text lands on whole pixels.
    EXPECT_NEAR(text->rect.x, left, 0.5f) << "unfocused, its start is in view";

    FrameState focused;
    focused.focused = &field;
    focused.caretOn = true;
    struct Step {
        size_t caret;
        float textX;  // from the inner box's left edge
        const char* why;
    };
    const float atEnd = innerW - 2 - 420;
    const Step steps[] = {
        {42, atEnd, "the caret at the end: the end in view, the caret inside the box"},
        {30, atEnd, "the caret still in view: nothing moves"},
        {1, -10, "the caret at the left edge"},
        {0, 0, "home: the start"},
        {5, 0, "back towards the end, still in view: nothing moves"},
    };
    for (const Step& st : steps) {
        field.SetCaret(st.caret);
        DrawList list = builder.Build(d, focused, 1);
        std::optional<DrawCmd> t = FirstOf(list, DrawCmd::Kind::Text);
        ASSERT_TRUE(t);
        EXPECT_NEAR(t->rect.x - left, st.textX, 0.5f) << st.why;
        const DrawCmd& caret = list.back();
        EXPECT_GE(caret.rect.x, left - 0.01f) << st.why;
        EXPECT_LE(caret.rect.x + caret.rect.w, left + innerW + 0.01f) << st.why;
    }

    field.SetText(arabic);
    text = FirstOf(builder.Build(d, idle, 1), DrawCmd::Kind::Text);
    ASSERT_TRUE(text);
    EXPECT_NEAR(text->rect.x + text->rect.w, left + innerW, 0.5f)
        << "right to left, its start is the right end";
}

// WCAG's contrast ratio of two opaque colours.
double Contrast(Rgba8 a, Rgba8 b) {
    auto lum = [](Rgba8 c) {
        auto ch = [](uint8_t v) {
            double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(c.r) + 0.7152 * ch(c.g) + 0.0722 * ch(c.b);
    };
    double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

TEST(DrawList, AFocusedFieldHasAWideRingThatStandsOutFromTheFieldAndFromALightCard) {
    Device d;
    InputField& field = Field(d, "Sam");
    TenPerCharacter measurer;
    DrawListBuilder builder(measurer);
    FrameState focused;
    focused.focused = &field;
    DrawList idle = builder.Build(d, {}, 1), list = builder.Build(d, focused, 1);
    // The ring is drawn first, under the field's own fill.
    ASSERT_GE(list.size(), 2u);
    const DrawCmd &ring = list[0], &fill = list[1], &border = idle[0];
    EXPECT_GE(fill.rect.x - ring.rect.x, 3 - 0.01f);
    EXPECT_GT(ring.rect.w, border.rect.w) << "wider than the plain border";
    EXPECT_GE(Contrast(ring.color, fill.color), 3);
    EXPECT_GE(Contrast(ring.color, ToRgba8(Color::Rgb(255, 255, 255))), 3);
    EXPECT_GE(Contrast(ring.color, ToRgba8(Color::Rgb(236, 241, 250))), 3) << "the menu's ground";
}

TEST(DrawList, AMirroredLayoutSetsTextsFromTheRightAndFillsSlidersFromTheRight) {
    struct Case {
        TextAnchor align;
        bool mirror;
        float x;  // of "ab" (20 px) in a box at 0..200
    };
    const Case cases[] = {
        {TextAnchor::MiddleLeft, false, 0},   {TextAnchor::MiddleLeft, true, 180},
        {TextAnchor::UpperRight, true, 0},    {TextAnchor::MiddleCenter, true, 90},
        {TextAnchor::LowerRight, false, 180},
    };
    for (const Case& c : cases) {
        Device d;
        d.mirrorLayout = c.mirror;
        GameObject& canvas = d.CreateObject("Canvas");
        canvas.AddComponent<RectTransform>().Stretch();
        GameObject& box = canvas.CreateChild("Label");
        auto& rt = box.AddComponent<RectTransform>();
        // Anchored at the left: mirrored, the box itself moves to the right end.
        rt.anchorMin = rt.anchorMax = {0, 0.5f};
        rt.pivot = {0, 0.5f};
        rt.sizeDelta = {200, 100};
        auto& text = box.AddComponent<Text>();
        text.text = "ab";
        text.alignment = c.align;
        TenPerCharacter measurer;
        DrawListBuilder builder(measurer);
        std::optional<DrawCmd> t = FirstOf(builder.Build(d, {}, 1), DrawCmd::Kind::Text);
        ASSERT_TRUE(t);
        float boxX = c.mirror ? 1280 - 200 : 0;
        EXPECT_NEAR(t->rect.x - boxX, c.x, 0.01f)
            << static_cast<int>(c.align) << (c.mirror ? " mirrored" : "");
    }

    Device d;
    d.mirrorLayout = true;
    GameObject& canvas = d.CreateObject("Canvas");
    canvas.AddComponent<RectTransform>().Stretch();
    GameObject& bar = canvas.CreateChild("Slider");
    auto& rt = bar.AddComponent<RectTransform>();
    rt.anchorMin = {0.25f, 0.5f};
    rt.anchorMax = {0.75f, 0.5f};
    rt.sizeDelta = {0, 20};  // x 320..960
    auto& slider = bar.AddComponent<Slider>();
    slider.SetValue(0.25f);
    TenPerCharacter measurer;
    DrawListBuilder builder(measurer);
    std::optional<DrawCmd> fill = FirstOf(builder.Build(d, {}, 1), DrawCmd::Kind::Fill);
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->rect.x, 960 - 160, 0.01f);
    EXPECT_NEAR(fill->rect.w, 160, 0.01f);

    // An empty field's caret waits at the start of a right-to-left line: its right end. The
    // field at x 128..512 stands at 768..1152.
    Device e;
    e.mirrorLayout = true;
    InputField& field = Field(e, "");
    FrameState focused;
    focused.focused = &field;
    focused.caretOn = true;
    DrawList list = builder.Build(e, focused, 1);
    ASSERT_FALSE(list.empty());
    EXPECT_NEAR(list.back().rect.x + list.back().rect.w, 1152 - 11.2f, 0.01f);
}

}  // namespace
}  // namespace qm
