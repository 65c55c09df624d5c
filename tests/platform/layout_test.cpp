#include "platform/layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/desktop_platform.h"
#include "text/arabic.h"

namespace qm {
namespace {

TEST(WindowSize, ParsesWidthByHeightWithinRange) {
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    } cases[] = {{"1280x800", true, 1280, 800}, {"720X1280", true, 720, 1280},
                 {"64x64", true, 64, 64},       {"63x800", false, 0, 0},
                 {"1280", false, 0, 0},         {"x800", false, 0, 0},
                 {"1280x800x", false, 0, 0},    {"-5x100", false, 0, 0},
                 {"99999x100", false, 0, 0},    {" 1280x800", false, 0, 0}};
    for (auto& c : cases) {
        auto r = ParseWindowSize(c.text);
        ASSERT_EQ(r.ok(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(r->width, c.w) << c.text;
            EXPECT_EQ(r->height, c.h) << c.text;
        }
    }
}

TEST(CanvasScale, BlendsWidthAndHeightMatchAndKeepsTheWindowAspect) {
    struct Case {
        float w, h, factor;
    } cases[] = {{1280, 800, 1},
                 {2560, 1600, 2},
                 {640, 400, 0.5f},
                 {720, 1280, std::sqrt(720 / 1280.f * 1280 / 800.f)},  // phone portrait
                 {2560, 800, std::sqrt(2.f)}};
    for (auto& c : cases) {
        CanvasScale s = ComputeCanvasScale(c.w, c.h);
        EXPECT_NEAR(s.factor, c.factor, 1e-4) << c.w << "x" << c.h;
        EXPECT_NEAR(s.size.x * s.factor, c.w, 1e-2);
        EXPECT_NEAR(s.size.y * s.factor, c.h, 1e-2);
    }
    // Portrait keeps more than 700 units across, so the reference layout's texts stay legible.
    EXPECT_GT(ComputeCanvasScale(720, 1280).size.x, 700);
    EXPECT_EQ(ComputeCanvasScale(0, 800).size, kReferenceResolution);
}

TEST(CanvasArea, WindowsShapedBetweenWideAndTallGetBars) {
    struct Case {
        float w, h;
        CanvasArea area;
    } cases[] = {{1280, 800, {0, 0, 1280, 800}},     // wide: all of it
                 {640, 512, {0, 0, 640, 512}},       // 5:4, the narrowest wide shape
                 {720, 1280, {0, 0, 720, 1280}},     // a phone upright: all of it
                 {1000, 1000, {0, 100, 1000, 800}},  // square: wide, bars above and below
                 {1024, 768, {0, 0, 1024, 768}},     // 4:3 is wide enough
                 {1024, 900, {0, 40.4f, 1024, 819.2f}},
                 {640, 900, {67, 0, 506, 900}},  // nearer upright: bars beside
                 {0, 800, {0, 0, 0, 800}}};
    for (auto& c : cases) {
        CanvasArea a = FitCanvasArea(c.w, c.h);
        EXPECT_NEAR(a.x, c.area.x, 0.6f) << c.w << "x" << c.h;
        EXPECT_NEAR(a.y, c.area.y, 0.6f) << c.w << "x" << c.h;
        EXPECT_NEAR(a.width, c.area.width, 0.6f) << c.w << "x" << c.h;
        EXPECT_NEAR(a.height, c.area.height, 0.6f) << c.w << "x" << c.h;
    }
}

TEST(Utf8Editing, BackspaceRemovesOneWholeCharacter) {
    struct Case {
        std::string in, out;
    } cases[] = {{"", ""},
                 {"abc", "ab"},
                 {"a\xC3\xA9", "a"},                // é
                 {"a\xE2\x82\xAC", "a"},            // €
                 {"a\xF0\x9F\x98\x80", "a"},        // an emoji, four bytes
                 {"\xD8\xB3\xD9\x84", "\xD8\xB3"},  // two Arabic letters
                 {"a\x80", "a"},                    // a stray continuation byte
                 {"a\xE2\x82", "a\xE2"}};           // a cut sequence goes byte by byte
    for (auto& c : cases) EXPECT_EQ(DropLastCharacter(c.in), c.out) << c.in;
    EXPECT_EQ(OneLine("a\r\nb\tc\nd\x01"
                      "e\x7F"),
              "a b c de");
}

TEST(TextScriptClass, ShapedTextIsNeverShapedAgain) {
    const std::string logical = "\xD9\x85\xD8\xA7 \xD9\x84\xD9\x88\xD9\x86\xD8\x9F";  // "ما لون؟"
    const std::string shaped = ShapeArabic(logical);
    EXPECT_EQ(ClassifyText("Hello"), TextScript::Plain);
    EXPECT_EQ(ClassifyText(logical), TextScript::LogicalArabic);
    // The shaped text still holds U+061F, an Arabic but not a letter: it stays shaped.
    EXPECT_EQ(ClassifyText(shaped), TextScript::ShapedArabic);
    EXPECT_TRUE(ReadsRightToLeft(logical, TextScript::LogicalArabic));
    EXPECT_FALSE(ReadsRightToLeft("CPU " + logical, TextScript::LogicalArabic));
    EXPECT_TRUE(ReadsRightToLeft(shaped, TextScript::ShapedArabic));
}

TEST(TextAlignment, RightToLeftMovesLeftToRightOnly) {
    using A = TextAnchor;
    struct Case {
        A in, rtl;
    } cases[] = {{A::UpperLeft, A::UpperRight},    {A::MiddleLeft, A::MiddleRight},
                 {A::LowerLeft, A::LowerRight},    {A::MiddleCenter, A::MiddleCenter},
                 {A::UpperCenter, A::UpperCenter}, {A::MiddleRight, A::MiddleRight}};
    for (auto& c : cases) {
        EXPECT_EQ(EffectiveAlignment(c.in, true), c.rtl);
        EXPECT_EQ(EffectiveAlignment(c.in, false), c.in);
    }
    EXPECT_EQ(HorizontalPart(A::LowerRight), 2);
    EXPECT_EQ(VerticalPart(A::LowerRight), 2);
    EXPECT_EQ(HorizontalPart(A::UpperLeft) + VerticalPart(A::UpperLeft), 0);
}

// Ten pixels per code point.
int Chars(std::string_view s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n * 10;
}

TEST(WrapText, PlainTextBreaksAtSpacesAndCutsOnlyAnOverlongWord) {
    auto w = WrapText("aaa bbb ccc", TextScript::Plain, false, 70, Chars);
    EXPECT_EQ(w.lines, (std::vector<std::string>{"aaa bbb", "ccc"}));
    EXPECT_FALSE(w.splitWord);
    w = WrapText("one\n\ntwo", TextScript::Plain, false, 200, Chars);
    EXPECT_EQ(w.lines, (std::vector<std::string>{"one", "", "two"}));
    w = WrapText("ab abcdefghij", TextScript::Plain, false, 40, Chars);
    EXPECT_EQ(w.lines, (std::vector<std::string>{"ab", "abcd", "efgh", "ij"}));
    EXPECT_TRUE(w.splitWord);
}

const std::string kOne = "\xD9\x88\xD8\xA7\xD8\xAD\xD8\xAF";            // واحد
const std::string kTwo = "\xD8\xA7\xD8\xAB\xD9\x86\xD8\xA7\xD9\x86";    // اثنان
const std::string kThree = "\xD8\xAB\xD9\x84\xD8\xA7\xD8\xAB\xD8\xA9";  // ثلاثة

const std::string kRlm = "\u200F";

TEST(WrapText, ArabicLinesKeepTheirOrder) {
    const std::string logical = kOne + " " + kTwo + " " + kThree;
    // Logical text: wrapped in reading order, each line marked with the paragraph's direction
    // (the mark counts ten pixels here).
    auto w = WrapText(logical, TextScript::LogicalArabic, true, 110, Chars);
    EXPECT_EQ(w.lines, (std::vector<std::string>{kRlm + kOne + " " + kTwo, kRlm + kThree}));
    // Shaped text is in visual order already: its lines are the shaped logical lines.
    auto s = WrapText(ShapeArabic(logical), TextScript::ShapedArabic, true, 100, Chars);
    EXPECT_EQ(s.lines,
              (std::vector<std::string>{ShapeArabic(kOne + " " + kTwo), ShapeArabic(kThree)}));
    // A right-to-left line that starts with a Latin word still reads right to left.
    w = WrapText(kOne + " " + kTwo + " CPU " + kThree, TextScript::LogicalArabic, true, 110, Chars);
    ASSERT_EQ(w.lines.size(), 2u);
    EXPECT_EQ(w.lines[1], kRlm + "CPU " + kThree);
    EXPECT_EQ(LineToDraw("CPU " + kOne, TextScript::LogicalArabic, false), "\u200ECPU " + kOne);
    EXPECT_EQ(LineToDraw("CPU", TextScript::Plain, false), "CPU");
}

// Half a size per code point; lines 1.25 sizes apart.
const FontMetrics kHalfSize{
    [](int px) -> MeasureFn { return [px](std::string_view s) { return Chars(s) / 10 * px / 2; }; },
    [](std::string_view, int px) {
        return LineMetrics{px * 4 / 5, px, px * 5 / 4};
    }};

TEST(FitText, ShrinksOnlyWhenTheTextWouldOverflow) {
    const FontMetrics& font = kHalfSize;
    auto fit = FitText("hello world", 20, 200, 40, font);
    EXPECT_EQ(fit.px, 20);
    EXPECT_EQ(fit.lines.size(), 1u);
    EXPECT_EQ(fit.widths[0], 110);
    EXPECT_EQ(fit.blockHeight(), 20);
    EXPECT_EQ(fit.ascent, 16);

    // Two lines at 20 px need 45 px of height; it shrinks until they fit into 40.
    fit = FitText("hello world", 20, 60, 40, font);
    EXPECT_EQ(fit.px, 18);
    EXPECT_EQ(fit.lines, (std::vector<std::string>{"hello", "world"}));
    EXPECT_LE(fit.blockHeight(), 40);
    for (int w : fit.widths) EXPECT_LE(w, 60);

    // A word that fits no line shrinks first; at the minimum size it is cut.
    fit = FitText("unbreakable", 20, 10, 400, font, 8);
    EXPECT_EQ(fit.px, 8);
    EXPECT_GT(fit.lines.size(), 1u);
    for (int w : fit.widths) EXPECT_LE(w, 10);
    EXPECT_FALSE(fit.cut);
    EXPECT_FALSE(fit.rightToLeft);
    EXPECT_TRUE(FitText(ShapeArabic(kOne), 20, 200, 40, font).rightToLeft);
}

TEST(FitText, WhatDoesNotFitEndsInAnEllipsisOnWholeCharacters) {
    // At 20 px (also the smallest size): ten pixels a code point, one line in 20..44 px of height.
    const std::string mimKasra = "\u0645\u0650", mimShadda = "\u0645\u0651", alef = "\u0627";
    struct Case {
        const char* name;
        std::string text;
        int boxW, boxH;
        std::vector<std::string> lines;
        bool wrap = true;
    } cases[] = {
        {"lines past the box go, the last kept one ends in the ellipsis",
         "aaa bbb ccc ddd eee",
         70,
         45,
         {"aaa bbb", "ccc dd\u2026"}},
        // Cut after three code points the meem would lose its shadda: a different word.
        {"a letter keeps its marks",
         mimKasra + mimShadda + alef,
         50,
         20,
         {kRlm + mimKasra + "\u2026"}},
        {"shaped text loses its left end",
         ShapeArabic(kOne + " " + kTwo),
         70,
         20,
         {"\u2026" + ShapeArabic(kOne)}},
        {"the ellipsis alone when nothing else fits", "abc", 5, 20, {"\u2026"}},
        // A name in a grid: one line even where two would fit, and a long word cut, not split.
        {"one line", "Abdulrahman Mohammed", 100, 45, {"Abdulrahm\u2026"}, false},
        {"one word", "unbreakable", 50, 45, {"unbr\u2026"}, false},
    };
    for (const Case& c : cases) {
        auto fit = FitText(c.text, 20, c.boxW, c.boxH, kHalfSize, 20, c.wrap);
        EXPECT_EQ(fit.lines, c.lines) << c.name;
        EXPECT_TRUE(fit.cut) << c.name;
    }
}

TEST(DesktopPlatform, OpensLinksAsOneArgumentAndRefusesOptions) {
    EXPECT_EQ(OpenUrlCommand("https://example.org/a b"),
              (std::vector<std::string>{"xdg-open", "https://example.org/a b"}));
    // Shell syntax is an ordinary character of the one argument: no shell ever sees it.
    EXPECT_EQ(OpenUrlCommand("x; rm -rf ~").size(), 2u);
    EXPECT_TRUE(OpenUrlCommand("").empty());
    EXPECT_TRUE(OpenUrlCommand("--help").empty());
    EXPECT_TRUE(OpenUrlCommand("https://a\nb").empty());
}

}  // namespace
}  // namespace qm
