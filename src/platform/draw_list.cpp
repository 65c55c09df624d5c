/*
 * Turns the object tree into a flat list of draw commands in pixels, in painting order. Build
 * resets the per-frame state and calls Visit on each root; Visit passes rectangle, transform and
 * alpha down the tree and emits an object's own graphics before its children. Along the way it
 * leaves notes for objects reached later: button tints, viewports to clip, and scrollbar thumb
 * sizes. Layouts and the focused field's scroll position outlive a frame, so a builder should be
 * kept between frames. Input coordinates grow upwards, pixel coordinates downwards.
 */
#include "platform/draw_list.h"

#include <algorithm>
#include <cmath>

#include "scenes/ui_kit.h"

namespace qm {

// Values are clamped before scaling, so 1.2 gives 255 and does not wrap around; 0.5 gives 127.5,
// which rounds to 128.
Rgba8 ToRgba8(const Color& c) {
    auto b = [](float v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
    };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// The returned functions hold the measurer by reference, so it must outlive them; size and weight
// are copied in.
FontMetrics FontOf(TextMeasurer& measurer, bool bold) {
    return {[&measurer, bold](int px) -> MeasureFn {
                return [&measurer, px, bold](std::string_view s) {
                    return measurer.Width(s, px, bold);
                };
            },
            [&measurer, bold](std::string_view text, int px) {
                return measurer.Lines(text, px, bold);
            }};
}

Icon IconForTexture(const std::string& name) {
    if (name == "IconMuteOn") return Icon::SpeakerOn;
    if (name == "IconMuteOff") return Icon::SpeakerOff;
    return Icon::None;
}

static Color Mul(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
static DrawCmd ClipCmd(DrawCmd::Kind kind, PixelRect r) {
    DrawCmd cmd;
    cmd.kind = kind;
    cmd.rect = r;
    return cmd;
}

static Color Faded(Color c, float alpha) {
    return {c.r, c.g, c.b, c.a * alpha};
}

// The label of a language's badge, for the textures that stand for a language.
static const char* BadgeLabel(const std::string& texture) {
    if (texture == "IconLanguageEn") return "EN";
    if (texture == "IconLanguageAr")
        return "\u0639";  // the letter ain, as Arabic keyboards show it
    return nullptr;
}

// The caller's state is borrowed for this call and the pointer is cleared afterwards. The lists
// are emptied at the start because they hold pointers to objects that may be gone by the next
// frame.
DrawList DrawListBuilder::Build(Device& d, const FrameState& state, float pixelsPerUnit) {
    state_ = &state;
    k_ = pixelsPerUnit;
    screenH_ = d.screenSize.y;
    mirror_ = d.mirrorLayout;
    out_.clear();
    tints_.clear();
    viewports_.clear();
    thumbSizes_.clear();
    for (auto& root : d.roots()) Visit(*root, d.RootRect(*root), {}, 1);
    state_ = nullptr;
    return std::move(out_);
}

// Applies the transform, orders the corners again in case a negative scale swapped them, and flips
// the vertical axis. With a screen 100 units high, 2 pixels per unit and no scaling, y 10 and
// height 20 give a top of (100 - 30) * 2 = 140 and a height of 40.
PixelRect DrawListBuilder::ToPixels(const Rect& r, const Xform& t) const {
    float x0 = t.ax * r.x + t.bx, x1 = t.ax * (r.x + r.w) + t.bx;
    float y0 = t.ay * r.y + t.by, y1 = t.ay * (r.y + r.h) + t.by;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    return {x0 * k_, (screenH_ - y1) * k_, (x1 - x0) * k_, (y1 - y0) * k_};
}

void DrawListBuilder::Fill(const Rect& r, const Xform& t, Color c, float radius) {
    DrawCmd cmd;
    cmd.color = ToRgba8(c);
    cmd.rect = ToPixels(r, t);
    if (cmd.color.a == 0 || cmd.rect.w <= 0 || cmd.rect.h <= 0) return;
    // Under uneven scaling the radius follows the smaller factor, so the corners do not outgrow
    // the shorter side.
    cmd.radius = std::max(0.f, radius) * k_ * std::min(std::abs(t.ax), std::abs(t.ay));
    cmd.source = current_;
    out_.push_back(std::move(cmd));
}

void DrawListBuilder::Cells(const Rect& r, const Xform& t, Color dark, const TextureData& picture) {
    const int n = picture.width;
    // A picture that is not square, or whose cell count does not match its width, draws nothing;
    // the loops below index cells by these sizes.
    if (n <= 0 || picture.height != n || picture.cells.size() != static_cast<size_t>(n) * n) return;
    const PixelRect box = ToPixels(r, t);
    // Whole pixels a cell, so that every module has the same size and a camera reads them.
    const float cell = std::max(1.f, std::floor(std::min(box.w, box.h) / static_cast<float>(n)));
    // A box of 100 pixels and 29 cells gives 3 pixels a cell and a size of 87; the spare 13 are
    // split between both sides. With less than one pixel per cell, the code keeps 1 and spills
    // over its box.
    const float size = cell * static_cast<float>(n);
    const float x0 = std::round(box.x + (box.w - size) / 2),
                y0 = std::round(box.y + (box.h - size) / 2);
    auto push = [&](PixelRect rect, Color c) {
        DrawCmd cmd;
        cmd.color = ToRgba8(c);
        cmd.rect = rect;
        cmd.source = current_;
        if (cmd.color.a > 0) out_.push_back(std::move(cmd));
    };
    // One white square lies under the whole code, so light cells need no fill of their own. It
    // takes the dark colour's alpha so that both fade together.
    push({x0, y0, size, size}, Color{1, 1, 1, dark.a});
    // Each row's runs of dark cells as one fill: a few hundred for a code of an address.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n;) {
            if (!picture.cells[static_cast<size_t>(y) * n + x]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < n && picture.cells[static_cast<size_t>(y) * n + end]) ++end;
            // A row of dark, dark, light, dark becomes two fills: two cells wide at 0 and one wide
            // at 3.
            push({x0 + cell * static_cast<float>(x), y0 + cell * static_cast<float>(y),
                  cell * static_cast<float>(end - x), cell},
                 dark);
            x = end;
        }
}

// Returning early skips the whole subtree, which is how inactive, destroyed, fully transparent and
// zero-scaled objects hide their children. The transform and alpha are passed by value, so changes
// here reach descendants but not siblings.
void DrawListBuilder::Visit(GameObject& o, const Rect& parent, Xform t, float alpha) {
    if (!o.activeSelf() || o.destroyPending()) return;
    auto* rt = o.GetComponent<RectTransform>();
    Rect r = rt && rt->enabled() ? rt->ComputeRect(parent) : parent;
    if (rt) {
        Vec3 s = rt->localScale;
        if (s.x == 0 || s.y == 0) return;
        // Scaling about the pivot, after every ancestor's own scaling.
        float px = mirror_ ? 1 - rt->pivot.x : rt->pivot.x;
        float cx = r.x + px * r.w, cy = r.y + rt->pivot.y * r.h;
        // The offset keeps the pivot in place. With a pivot at x 100 and scale 0.5 under an
        // unscaled parent, ax is 0.5 and bx is 50: 100 stays at 100 and 120 moves to 110.
        t = {t.ax * s.x, t.ax * cx * (1 - s.x) + t.bx, t.ay * s.y, t.ay * cy * (1 - s.y) + t.by};
    }
    if (auto* group = o.GetComponent<CanvasGroup>(); group && group->enabled())
        alpha *= group->alpha;
    if (alpha <= 0) return;
    current_ = &o;

    // Button tints: on the button's own image, else on its first child (the answer buttons keep
    // their background there).
    const size_t tintsBefore = tints_.size();
    Color tint{1, 1, 1, 1};
    auto* button = o.GetComponent<Button>();
    // A locked button marked this way vanishes together with its children, before a tint or
    // graphic is emitted.
    if (button && button->enabled() && !button->interactable &&
        o.GetComponent<kit::HideWhenLocked>())
        return;
    bool ownGraphic = o.GetComponent<Image>() || o.GetComponent<RawImage>();
    if (button && button->enabled()) {
        // The order of the tests sets the priority: a button that is not interactable ignores the
        // pointer, and pressed wins over hovered.
        Color state = !button->interactable       ? button->disabledColor
                      : state_->pressed == button ? button->pressedColor
                      : state_->hovered == button ? button->highlightedColor
                                                  : button->normalColor;
        if (ownGraphic)
            tint = state;
        else if (o.ChildCount() > 0)
            tints_.push_back({o.Child(0), state});
    }
    // The parent button left this entry before visiting its children. Tints multiply, so a child
    // that is a button with its own graphic combines both colours.
    for (auto& pending : tints_)
        if (pending.target == &o) tint = Mul(tint, pending.color);

    // A field is outlined; while it has the focus, by a ring twice as wide in the primary colour,
    // which stands out from the field and from a light card or background at 3:1 or more.
    if (auto* field = o.GetComponent<InputField>(); field && field->enabled()) {
        // The outline is a larger filled shape painted before the field's own image, which goes on
        // top and leaves the rim visible. Adding the ring to the radius keeps the inner and outer
        // corners parallel.
        auto* img = o.GetComponent<Image>();
        const bool focused = state_->focused == field;
        const float ring = focused ? kFocusRing : 1.5f;
        Rect outer{r.x - ring, r.y - ring, r.w + 2 * ring, r.h + 2 * ring};
        Color edge = focused ? kit::palette::kPrimary : Color::Rgb(196, 206, 226);
        Fill(outer, t, Faded(edge, alpha), (img ? img->cornerRadius : 0) + ring);
    }
    // Picks one form for a picture: a language badge first, then a cell pattern, then a known
    // icon, and a plain rounded fill when nothing else fits. Tint and alpha are applied here for
    // all of them.
    auto graphic = [&](Color color, const TextureRef& texture, float radius) {
        Color c = Faded(Mul(color, tint), alpha);
        if (const char* label = texture ? BadgeLabel(texture->name) : nullptr)
            return Badge(r, t, c, label);
        if (texture && !texture->cells.empty()) return Cells(r, t, c, *texture);
        Icon icon = texture ? IconForTexture(texture->name) : Icon::None;
        if (icon == Icon::None) return Fill(r, t, c, radius);
        DrawCmd cmd;
        cmd.kind = DrawCmd::Kind::Icon;
        cmd.icon = icon;
        cmd.rect = ToPixels(r, t);
        cmd.color = ToRgba8(c);
        cmd.source = current_;
        if (cmd.color.a > 0) out_.push_back(std::move(cmd));
    };
    if (auto* img = o.GetComponent<Image>(); img && img->enabled())
        graphic(img->color, img->sprite, img->cornerRadius);
    if (auto* raw = o.GetComponent<RawImage>(); raw && raw->enabled())
        graphic(raw->color, raw->texture, raw->cornerRadius);

    if (auto* slider = o.GetComponent<Slider>(); slider && slider->enabled()) {
        auto* img = o.GetComponent<Image>();
        Rect fill = r;
        // At a value of 0.25 a slider 200 wide is filled for 50; mirrored, that part starts 150
        // from the left edge.
        fill.w = r.w * std::clamp(slider->normalizedValue(), 0.f, 1.f);
        if (mirror_) fill.x = r.x + r.w - fill.w;  // fills from the right
        Fill(fill, t, Faded(kit::palette::kPrimary, alpha), img ? img->cornerRadius : r.h / 2);
    }
    if (auto* field = o.GetComponent<InputField>(); field && field->enabled())
        DrawField(*field, r, t, alpha);
    if (auto* text = o.GetComponent<Text>(); text && text->enabled()) DrawText(*text, r, t, alpha);

    if (auto* scroll = o.GetComponent<ScrollRect>();
        scroll && scroll->enabled() && scroll->viewport) {
        // The viewport is noted here and clipped when Visit reaches it, so it has to come later in
        // the walk than its ScrollRect.
        viewports_.push_back(&scroll->viewport->gameObject());
        if (scroll->verticalScrollbar && scroll->content) {
            // As tall as what it shows: a list sized on a taller layout may leave filler below
            // its rows, which is nothing to scroll to.
            const Rect box = scroll->content->WorldRect();
            float content = 0;
            for (auto& child : scroll->content->gameObject().children())
                if (auto* cr = child->GetComponent<RectTransform>();
                    cr && child->activeSelf() && !child->destroyPending()) {
                    // Measures from the content's top edge down to the lowest bottom edge of an
                    // active child. A top at 500 and a bottom at -100 give 600; a view of 300 then
                    // gives a thumb of half the bar.
                    content = std::max(content, box.y + box.h - cr->WorldRect().y);
                }
            float view = scroll->viewport->WorldRect().h;
            thumbSizes_[scroll->verticalScrollbar.get()] =
                content > 0 ? std::clamp(view / content, 0.f, 1.f) : 1.f;
        }
    }
    if (auto* bar = o.GetComponent<Scrollbar>(); bar && bar->enabled()) {
        // A bar not yet given a size in this frame's walk falls back to its own size field.
        auto it = thumbSizes_.find(bar);
        float size = it != thumbSizes_.end() ? it->second : bar->size;
        if (size < 1) {
            // The thumb keeps at least 8% of the bar's height, so it stays visible for long
            // content. Value 1 puts it at the top, since y grows upwards, and 0 at the bottom.
            float h = std::max(size, 0.08f) * r.h, w = std::min(r.w, 8.f);
            Rect thumb{r.x + r.w - w, r.y + (r.h - h) * bar->value(), w, h};
            Fill(thumb, t, Faded(kit::palette::kMuted, 0.85f * alpha), w / 2);
        }
    }

    bool clips = std::find(viewports_.begin(), viewports_.end(), &o) != viewports_.end();
    if (clips) out_.push_back(ClipCmd(DrawCmd::Kind::PushClip, ToPixels(r, t)));
    for (auto& child : o.children()) Visit(*child, r, t, alpha);
    // Drops the entries added for this object's child, so later siblings search a short list.
    tints_.resize(tintsBefore);
    // The pop follows the children, so clips nest: each push above is closed before the parent
    // continues.
    if (clips) out_.push_back(ClipCmd(DrawCmd::Kind::PopClip, {}));
}

// Returns a cached layout or makes one, discarding the least recently used when the cache is full.
// The reference points into the list, so it holds until a later call evicts that entry.
const TextBlockLayout& DrawListBuilder::Layout(const std::string& text, int px, bool oneLine,
                                               bool bold, int boxW, int boxH) {
    // The key holds everything the layout depends on: "Hi" at 24 pixels, one line, bold, in a 200
    // by 40 box ends in "24lb200x40" after the separator.
    std::string key = text;
    key += '\x1f';
    key += std::to_string(px) + (oneLine ? "l" : "") + (bold ? "b" : "r") + std::to_string(boxW) +
           "x" + std::to_string(boxH);
    if (auto it = layouts_.find(key); it != layouts_.end()) {
        // Moving the node to the front by splice keeps the iterators stored in layouts_ valid.
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->second;
    }
    const TextFit fit = FitFor(oneLine, px);
    TextBlockLayout layout =
        FitText(text, px, boxW, boxH, FontOf(measurer_, bold), fit.minPx, fit.wrap);
    lru_.emplace_front(key, std::move(layout));
    layouts_[key] = lru_.begin();
    if (lru_.size() > kLayoutCacheSize) {
        // The map entry goes first because its key is read from the list node that is removed
        // next.
        layouts_.erase(lru_.back().first);
        lru_.pop_back();
    }
    return lru_.front().second;
}

void DrawListBuilder::Badge(const Rect& r, const Xform& t, Color c, const std::string& label) {
    // A rounded square in the middle of the rectangle with the label centred on it.
    float side = std::min(r.w, r.h);
    Rect sq{r.x + (r.w - side) / 2, r.y + (r.h - side) / 2, side, side};
    Fill(sq, t, c, side * 0.22f);
    // The label is 0.42 of the square's side: a side of 40 at 2 pixels per unit gives 33.6,
    // rounded to 34. It takes the badge's alpha below, so both fade together.
    int px = std::max(1, static_cast<int>(std::lround(side * 0.42f * k_)));
    float w = static_cast<float>(measurer_.Width(label, px, true));
    const LineMetrics m = measurer_.Lines(label, px, true);
    float boxPx = side * k_;
    Color ink = kit::palette::kInk;
    DrawLine(label, px, true, (boxPx - w) / 2, (boxPx - static_cast<float>(m.height)) / 2, w, m, sq,
             t, {ink.r, ink.g, ink.b, ink.a * c.a});
}

// Position and width arrive in unscaled pixels and are turned back into units, so that ToPixels
// applies the object's transform to text as it does to fills.
void DrawListBuilder::DrawLine(const std::string& line, int px, bool bold, float x, float y,
                               float w, const LineMetrics& m, const Rect& box, const Xform& t,
                               Color c) {
    if (line.empty()) return;
    const float h = static_cast<float>(m.height);
    DrawCmd cmd;
    cmd.kind = DrawCmd::Kind::Text;
    cmd.text = line;
    cmd.px = px;
    cmd.bold = bold;
    cmd.ascent = m.ascent;
    cmd.lineHeight = m.height;
    cmd.color = ToRgba8(c);
    cmd.source = current_;
    if (cmd.color.a == 0) return;
    // (x, y) is the line's top-left in pixels from the box's top-left corner.
    Rect lr{box.x + x / k_, box.y + box.h - (y + h) / k_, w / k_, h / k_};
    cmd.rect = ToPixels(lr, t);
    if (t.ax == 1 && t.ay == 1) {
        // Unscaled text lands on whole pixels, so its glyphs stay sharp.
        cmd.rect.x = std::round(cmd.rect.x);
        cmd.rect.y = std::round(cmd.rect.y);
    }
    out_.push_back(std::move(cmd));
}

void DrawListBuilder::DrawText(const Text& text, const Rect& r, const Xform& t, float alpha) {
    if (text.text.empty()) return;
    int px = std::max(1, static_cast<int>(std::lround(text.fontSize * k_)));
    float boxW = r.w * k_, boxH = r.h * k_;
    if (boxW < 1 || boxH < 1) return;
    // Drawing uses the size stored in the layout, not the requested one, because the fitting
    // decides the final size.
    const TextBlockLayout& lay = Layout(text.text, px, text.oneLine, text.bold,
                                        static_cast<int>(boxW), static_cast<int>(boxH));
    // A mirrored layout mirrors the alignment too: a text starts at the right of its box.
    TextAnchor a = mirror_ ? MirroredAlignment(text.alignment)
                           : EffectiveAlignment(text.alignment, lay.rightToLeft);
    // For both parts 0 means the start (left or top), 1 the middle and the rest the far end. A
    // block 40 high in a box of 100 starts at 0, 30 or 60.
    int hp = HorizontalPart(a), vp = VerticalPart(a);
    float blockH = static_cast<float>(lay.blockHeight());
    float top = vp == 0 ? 0 : vp == 1 ? (boxH - blockH) / 2 : boxH - blockH;
    Color c = Faded(text.color, alpha);
    for (size_t i = 0; i < lay.lines.size(); ++i) {
        float w = static_cast<float>(lay.widths[i]);
        float x = hp == 0 ? 0 : hp == 1 ? (boxW - w) / 2 : boxW - w;
        DrawLine(lay.lines[i], lay.px, text.bold, x, top + static_cast<float>(i * lay.lineSkip), w,
                 {lay.ascent, lay.lineHeight, lay.lineSkip}, r, t, c);
    }
}

// Works in pixels measured from the left edge of the padded inner box, then draws the text and, on
// top, the blinking caret. While the field has the focus, its scroll position is stored for the
// next frame.
void DrawListBuilder::DrawField(const InputField& f, const Rect& r, const Xform& t, float alpha) {
    float pad = std::max(6.f, f.fontSize * 0.4f);
    Rect inner{r.x + pad, r.y, r.w - 2 * pad, r.h};
    if (inner.w <= 0) return;
    bool empty = f.text().empty();
    const std::string& shown = empty ? f.placeholder : f.text();
    // A placeholder is lighter than typed text yet still readable (4.5:1 on a light field).
    Color c = Faded(empty ? Faded(f.color, 0.68f) : f.color, alpha);
    int px = std::max(1, static_cast<int>(std::lround(f.fontSize * k_)));
    float innerW = inner.w * k_, boxH = inner.h * k_;
    // One line, never wrapped nor shrunk, its spaces as typed.
    const TextScript script = ClassifyText(shown);
    const bool rtl = ReadsRightToLeft(shown, script);
    const std::string line = LineToDraw(shown, script, rtl);
    // A drawn line three bytes longer than the shown text counts as one extra character, so the
    // caret index used for measuring moves on by one.
    const size_t markChars = line.size() - shown.size() == 3 ? 1 : 0;
    const LineMetrics m = measurer_.Lines(shown, px, false);
    float w = static_cast<float>(measurer_.Width(line, px, false));
    bool overflow = w > innerW;
    float caretW = std::max(1.f, std::round(2 * k_));
    // The text's start at its own side of the box, so a long address shows its beginning.
    float x = rtl ? innerW - w : 0;
    // This start position serves an empty field, where the caret stands at the reading side and
    // not at the placeholder's end.
    float caretX = mirror_ ? innerW : 0;
    const bool focused = state_->focused == &f;
    if (focused && !empty) {
        float at = static_cast<float>(measurer_.CaretX(line, f.caret() + markChars, px, false));
        if (overflow) {
            // Scrolled no more than keeps the caret in view, from where it was last frame.
            float prev = scrollField_ == &f ? scrollX_ : x;
            // The bounds keep the caret inside and leave no needless gap after the text. With a
            // box of 100, text of 250, a caret 2 wide and at 180, x may run from -152 to -82: a
            // previous 0 becomes -82 and puts the caret at 98, while a previous -100 stays.
            float lo = std::max(-at, innerW - w - caretW), hi = std::min(0.f, innerW - caretW - at);
            x = std::clamp(prev, lo, hi);
        }
        caretX = x + at;
    }
    if (focused) {
        // Remembering the field as well as the offset makes a newly focused field start from its
        // own x and not from another's scroll.
        scrollField_ = &f;
        scrollX_ = x;
    }
    float lineH = static_cast<float>(m.height);
    float y = (boxH - lineH) / 2;
    // The clip is added just for text wider than the box, and the pop below tests the same flag so
    // that the pair stays balanced.
    if (overflow) out_.push_back(ClipCmd(DrawCmd::Kind::PushClip, ToPixels(inner, t)));
    if (!shown.empty()) DrawLine(line, px, false, x, y, w, m, inner, t, c);
    if (overflow) out_.push_back(ClipCmd(DrawCmd::Kind::PopClip, {}));

    if (focused && state_->caretOn) {
        float caretH = px * 1.15f;
        // Keeps the whole caret inside the box: in an empty mirrored field it would otherwise
        // start at innerW, just past the edge.
        caretX = std::clamp(caretX, 0.f, innerW - caretW);
        float cy = (boxH - caretH) / 2;
        Rect cr{inner.x + caretX / k_, inner.y + inner.h - (cy + caretH) / k_, caretW / k_,
                caretH / k_};
        Fill(cr, t, Faded(f.color, alpha), 0);
    }
}

}  // namespace qm
