// What one frame of the window shows, as a flat list of drawing commands in pixels, built from
// the active object tree in tree order (parents first, later siblings on top). The window draws
// and presents only when the list differs from the last one. No SDL here: glyph sizes come from
// a TextMeasurer, so the list can be built and checked without a display.
#pragma once

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine.h"
#include "platform/layout.h"

namespace qm {

struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba8&) const = default;
};
Rgba8 ToRgba8(const Color& c);

struct PixelRect {
    float x = 0, y = 0, w = 0, h = 0;  // y grows downwards, as on the screen
    bool operator==(const PixelRect&) const = default;
};

enum class Icon : uint8_t { None, SpeakerOn, SpeakerOff };
// The built-in icon drawn for a texture name, or None for a plain fill.
Icon IconForTexture(const std::string& name);

struct DrawCmd {
    enum class Kind : uint8_t { Fill, Icon, Text, PushClip, PopClip };
    Kind kind = Kind::Fill;
    PixelRect rect;  // Text: where the line's image goes, stretched when scaled
    Rgba8 color;
    float radius = 0;  // Fill: corner radius in pixels
    Icon icon = Icon::None;
    std::string text;  // Text: one line, as LineToDraw gives it
    int px = 0;        // Text: font size in pixels
    bool bold = false;
    const GameObject* source = nullptr;  // the object drawn, for checks of what is shown
    int ascent = 0, lineHeight = 0;      // Text: the line image's baseline and height, in pixels
    bool operator==(const DrawCmd&) const = default;
};
using DrawList = std::vector<DrawCmd>;

// Measures lines as the renderer draws them.
class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    virtual int Width(std::string_view line, int px, bool bold) = 0;
    // For every line of a text: its script decides the room its marks need.
    virtual LineMetrics Lines(std::string_view text, int px, bool bold) = 0;
    // Pixels from the line's left end to a caret before its code point `caret` (the line's
    // direction mark counts as one).
    virtual int CaretX(std::string_view line, size_t caret, int px, bool bold) = 0;
};
// The measurer as FitText asks for it.
FontMetrics FontOf(TextMeasurer& measurer, bool bold);
// How a text drawn at px may be fitted to its box: down to 40% of its size (smaller would be
// unreadable anyway) and wrapped, or at its size on one line.
struct TextFit {
    int minPx;
    bool wrap;
};
inline TextFit FitFor(bool oneLine, int px) {
    return oneLine ? TextFit{px, false} : TextFit{std::max(8, px * 2 / 5), true};
}

// What the pointer and the clock add to the object tree.
struct FrameState {
    const Button* hovered = nullptr;
    const Button* pressed = nullptr;
    const InputField* focused = nullptr;
    bool caretOn = false;
};

class DrawListBuilder {
  public:
    static constexpr size_t kLayoutCacheSize = 512;
    static constexpr float kFocusRing = 3;  // reference units around a focused field
    explicit DrawListBuilder(TextMeasurer& measurer) : measurer_(measurer) {}

    // pixelsPerUnit: window pixels per reference unit (window pixels / device.screenSize).
    DrawList Build(Device& d, const FrameState& state, float pixelsPerUnit);
    size_t layoutsCached() const { return lru_.size(); }

  private:
    struct Xform {  // p' = a * p + b per axis, in reference units
        float ax = 1, bx = 0, ay = 1, by = 0;
    };
    struct Tint {
        const GameObject* target;
        Color color;
    };
    void Visit(GameObject& o, const Rect& parent, Xform t, float alpha);
    PixelRect ToPixels(const Rect& r, const Xform& t) const;
    void Fill(const Rect& r, const Xform& t, Color c, float radius);
    void DrawText(const Text& text, const Rect& r, const Xform& t, float alpha);
    void DrawField(const InputField& f, const Rect& r, const Xform& t, float alpha);
    void Badge(const Rect& r, const Xform& t, Color c, const std::string& label);
    void Cells(const Rect& r, const Xform& t, Color dark, const TextureData& picture);
    void DrawLine(const std::string& line, int px, bool bold, float x, float y, float w,
                  const LineMetrics& m, const Rect& box, const Xform& t, Color c);
    const TextBlockLayout& Layout(const std::string& text, int px, bool oneLine, bool bold,
                                  int boxW, int boxH);

    TextMeasurer& measurer_;
    const FrameState* state_ = nullptr;
    const GameObject* current_ = nullptr;
    DrawList out_;
    float k_ = 1, screenH_ = 0;
    bool mirror_ = false;
    // Where the focused field's line stood: a long text scrolls only as its caret needs.
    const InputField* scrollField_ = nullptr;
    float scrollX_ = 0;
    std::vector<Tint> tints_;
    std::vector<const GameObject*> viewports_;
    std::unordered_map<const Scrollbar*, float> thumbSizes_;

    std::list<std::pair<std::string, TextBlockLayout>> lru_;
    std::unordered_map<std::string, decltype(lru_)::iterator> layouts_;
};

}  // namespace qm
