#include "app/draw_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"

namespace qm {
namespace {

// Every code point of the display text 10 pixels wide, so positions can be worked out by hand.
struct TenPerCharacter : TextMeasurer {
    int Width(std::string_view s, int, bool) override {
        int n = 0;
        for (size_t i = 0; i < s.size(); ++n) NextCodePoint(s, i);
        return 10 * n;
    }
    int LineSkip(int px, bool) override { return px * 6 / 5; }
    int Height(int px, bool) override { return px; }
};

TEST(DrawList, TheCaretStandsAtItsLogicalIndexInEitherDirection) {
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
        // سلم ab reads right to left and shows as "ab ملس" from its left edge.
        {sin + lam + mim + " ab", 3, 361.6f - 60 + 30},
        {sin + lam + mim + " ab", 4, 361.6f - 60 + 20},
        {sin + lam + mim + " ab", 5, 361.6f - 60 + 10},
        // A Latin line with an Arabic word at its end.
        {"ab " + sin + lam, 4, 40},
        {"ab " + sin + lam, 3, 30},  // after the space, not before the Arabic word at the far end
    };
    for (const Case& c : cases) {
        Device d;
        GameObject& canvas = d.CreateObject("Canvas");
        canvas.AddComponent<RectTransform>().Stretch();
        GameObject& box = canvas.CreateChild("Field");
        auto& rt = box.AddComponent<RectTransform>();
        rt.anchorMin = {0.1f, 0.8f};
        rt.anchorMax = {0.4f, 0.9f};
        rt.sizeDelta = {0, 0};
        auto& field = box.AddComponent<InputField>();
        field.SetText(c.text);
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

}  // namespace
}  // namespace qm
