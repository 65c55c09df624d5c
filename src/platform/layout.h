// The frontend's pure arithmetic: canvas scaling, UTF-8 editing, and text layout (script class,
// right-to-left alignment, word wrap, shrink to fit). No SDL and no objects here, so all of it
// is testable without a display; the measuring of glyphs is passed in.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/ui.h"

namespace qm {

inline constexpr Vec2 kReferenceResolution{1280, 800};

struct WindowSize {
    int width = 1280, height = 800;
    bool operator==(const WindowSize&) const = default;
};

// "WxH", each between 64 and 16384.
Result<WindowSize> ParseWindowSize(std::string_view text);

// The canvas size in reference units for a window, as a canvas scaler does with a blend of width
// and height match (0: match width, 1: match height). The scale factor is window / canvas.
struct CanvasScale {
    Vec2 size;
    float factor = 1;
};
CanvasScale ComputeCanvasScale(float windowWidth, float windowHeight,
                               Vec2 reference = kReferenceResolution, float match = 0.5f);

// The part of a window that shows the canvas, in window points. The layouts are made for wide
// screens (5:4 and wider) and for phones held upright (9:16 and narrower); a window shaped in
// between shows the nearer of the two, centred, with bars beside or above it, so that its
// controls never overlap.
struct CanvasArea {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CanvasArea&) const = default;
};
inline constexpr float kNarrowestWide = 5.f / 4, kWidestTall = 9.f / 16;
CanvasArea FitCanvasArea(float windowWidth, float windowHeight);

// The text without its last UTF-8 character (a lone stray byte counts as one).
std::string DropLastCharacter(std::string_view utf8);

// Pasted text made fit for a one-line field: line breaks and tabs become spaces, other control
// characters are dropped.
std::string OneLine(std::string_view utf8);

// How a text is drawn. Logical Arabic (it holds base letters U+0600..U+06FF) is shaped at draw
// time; text that holds only presentation forms has been shaped already and is drawn as it is.
enum class TextScript { Plain, LogicalArabic, ShapedArabic };
TextScript ClassifyText(std::string_view utf8);

// Whether the text reads right to left: logical Arabic by its first strong character, shaped
// Arabic always, anything else never (only Arabic is put in display order).
bool ReadsRightToLeft(std::string_view utf8, TextScript script);

// A left alignment becomes the matching right one for right-to-left text; centre and right stay.
TextAnchor EffectiveAlignment(TextAnchor a, bool rightToLeft);
// Left and right swapped, for a mirrored layout.
TextAnchor MirroredAlignment(TextAnchor a);
// 0 left, 1 centre, 2 right; and 0 top, 1 middle, 2 bottom.
int HorizontalPart(TextAnchor a);
int VerticalPart(TextAnchor a);

// Width in pixels of a display-order string at the size being tried.
using MeasureFn = std::function<int(std::string_view display)>;

struct WrappedText {
    std::vector<std::string> lines;  // ready to draw, see WrapText
    bool splitWord = false;          // a word wider than the box was cut between characters
};

// The line a renderer draws for one line of logical text: logical Arabic keeps its logical order
// behind a direction mark of its paragraph (the renderer orders and shapes its runs), anything
// else is drawn as it is, left to right.
std::string LineToDraw(std::string_view logical, TextScript script, bool rightToLeft);

// Breaks a text into lines no wider than maxWidth, at spaces and at its own line breaks. Logical
// Arabic is wrapped in logical order, each line given the paragraph's direction (LineToDraw);
// shaped Arabic is already in visual order and fills its lines from the right end.
WrappedText WrapText(std::string_view text, TextScript script, bool rightToLeft, int maxWidth,
                     const MeasureFn& width);

// How a text's lines stand, in pixels: the baseline below the top of a line's image, the image's
// height, and baseline to baseline. Arabic needs more room than Latin for its marks.
struct LineMetrics {
    int ascent = 0, height = 0, lineSkip = 0;
};

// What a text block needs of the font at a size.
struct FontMetrics {
    std::function<MeasureFn(int px)> measure;
    std::function<LineMetrics(std::string_view text, int px)> lines;
};

struct TextBlockLayout {
    int px = 0;  // the size used, at most the one asked for
    bool rightToLeft = false;
    bool splitWord = false;  // even at the smallest size a word was wider than the box
    std::vector<std::string> lines;
    std::vector<int> widths;
    int lineSkip = 0, lineHeight = 0, ascent = 0;
    bool cut = false;  // even at the smallest size it did not fit, and ends in an ellipsis
    int blockHeight() const {
        return lines.empty() ? 0 : static_cast<int>(lines.size() - 1) * lineSkip + lineHeight;
    }
};

// Wraps the text in a box and, if it would overflow (too tall, or a word cut), shrinks it step
// by step down to minPx. What still does not fit there loses its last lines and whole characters
// from its logical end, and ends in "…" instead, cut before shaping so that no letter changes.
// With wrap false the text keeps to its own line breaks.
TextBlockLayout FitText(std::string_view text, int px, int boxWidth, int boxHeight,
                        const FontMetrics& font, int minPx = 8, bool wrap = true);

}  // namespace qm
