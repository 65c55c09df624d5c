/*
 * Turns a draw list into SDL calls: fills and icons become triangle meshes or plain rectangles,
 * and text becomes cached textures of whole lines. PlanLine splits a line into pieces of one font
 * and one direction and places them from left to right; Width, CaretX and RenderLine all work from
 * that plan, so measured widths, the caret and the pixels agree. Lines measures the height a text
 * needs by drawing it. Fonts, measured heights and line textures are kept in members between
 * calls. A font carries its direction and script as state, so Ready must run just before a piece
 * is measured or drawn.
 */
#include "platform/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/utf8.h"
#include "platform/layout.h"
#include "text/arabic.h"

namespace qm {

namespace {

// Both marks take three bytes in UTF-8. LineToDraw puts one before logical Arabic, and it keeps a
// line in ordered treatment even if wrapping left no Arabic letter on it.
bool StartsWithDirectionMark(std::string_view line) {
    return line.size() >= 3 &&
           (line.compare(0, 3, "\u200E") == 0 || line.compare(0, 3, "\u200F") == 0);
}

// Latin letters and digits are DejaVu's; other characters that are neither Arabic nor drawn on
// a letter (spaces, punctuation) go with their neighbours where the Arabic font has them.
bool IsLatinStrong(char32_t c) {
    // U+00D7 and U+00F7 are the multiplication and division signs in the midst of the accented
    // letters; left out here, they follow their neighbours like punctuation.
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, std::string fontDir, std::string arabicFontDir)
    : renderer_(renderer), fontDir_(std::move(fontDir)), arabicFontDir_(std::move(arabicFontDir)) {
    // A variable that is set and not empty wins over the constructor's argument. This has to come
    // before the first Font call, which opens files from these directories and remembers failures.
    if (const char* env = std::getenv("QUILLMARK_FONT_DIR"); env && *env) fontDir_ = env;
    if (const char* env = std::getenv("QUILLMARK_ARABIC_FONT_DIR"); env && *env)
        arabicFontDir_ = env;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Reports a missing font at once rather than at the first text.
    Font(16, false, false);
    Font(16, false, true);
}

// The textures belong to the SDL renderer, which is not owned here and must still exist at this
// point; SDL_ttf must still be running for the fonts to close.
SdlRenderer::~SdlRenderer() {
    for (auto& l : lru_) SDL_DestroyTexture(l.texture);
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
}

TTF_Font* SdlRenderer::Font(int px, bool bold, bool arabic) {
    px = std::clamp(px, 1, 512);
    // Without the Arabic font, DejaVu Sans (which has Arabic letters too) stands in.
    if (arabic && !arabicFontError_.empty()) arabic = false;
    // The null entry goes in before the file is opened, so a DejaVu font that fails is remembered
    // as null and not tried again for the same size and weight.
    auto [it, added] = fonts_.try_emplace({px, bold, arabic}, nullptr);
    if (!added) return it->second;
    std::string path = arabic ? arabicFontDir_ + (bold ? "/NotoSansArabic-Bold.ttf"
                                                       : "/NotoSansArabic-Regular.ttf")
                              : fontDir_ + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
    TTF_Font* f = TTF_OpenFont(path.c_str(), px);
    if (!f) {
        std::string why = "cannot open font " + path + ": " + TTF_GetError();
        if (arabic) {
            // Setting the error first sends this and later Arabic requests, at whatever size or
            // weight, to DejaVu Sans. The placeholder is erased because nothing will look it up
            // again.
            arabicFontError_ = why + "; Arabic is drawn with DejaVu Sans";
            fonts_.erase(it);
            return Font(px, bold, false);
        }
        if (fontError_.empty()) fontError_ = why;
        return nullptr;
    }
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    it->second = f;
    return f;
}

// Sets up the shared font for one piece. Pieces of the same size, weight and face use the same
// TTF_Font, so the settings of the last call stay in force until the next one.
TTF_Font* SdlRenderer::Ready(const Piece& p, bool ordered, int px, bool bold) {
    TTF_Font* f = Font(px, bold, p.arabicFont);
    if (!f) return nullptr;
    // Display-order text (shaped already, or without Arabic) must be neither reordered nor
    // reshaped; a logical run is shaped for its script in its direction.
    TTF_SetFontDirection(f, p.rightToLeft ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(f, ordered && p.arabicFont ? "Arab" : "Zyyy");
    return f;
}

int SdlRenderer::SizeOf(TTF_Font* f, const std::string& text) {
    int w = 0, h = 0;
    // A missing font, an empty text or a failed measurement counts as width 0, so the piece takes
    // no room and the rest of the line is still placed.
    return f && !text.empty() && TTF_SizeUTF8(f, text.c_str(), &w, &h) == 0 ? w : 0;
}

SdlRenderer::Plan SdlRenderer::PlanLine(std::string_view line, int px, bool bold) {
    Plan plan;
    std::u32string cps;
    std::vector<size_t> begins;
    for (size_t i = 0; i < line.size();) {
        begins.push_back(i);
        cps.push_back(NextCodePoint(line, i));
    }
    // The extra entry lets begins[i + 1] - begins[i] give the byte length of the last character as
    // well: "aé" yields 0, 1, 3.
    begins.push_back(line.size());
    plan.ordered = StartsWithDirectionMark(line) || ClassifyText(line) == TextScript::LogicalArabic;
    // The runs are placed in the order they come, left to right, while first and count index the
    // logical text. A line that is not ordered is a single left-to-right run.
    std::vector<BidiRun> runs =
        plan.ordered ? VisualRuns(cps) : std::vector<BidiRun>{{0, cps.size(), false}};
    plan.rightToLeft = plan.ordered && IsRightToLeft(line);
    const bool haveArabic = arabicFontError_.empty();
    TTF_Font* arabicFont = haveArabic ? Font(px, bold, true) : nullptr;

    // Each code point's font: Arabic, Latin, or (for neutrals and marks) the one next to it.
    enum class Face : uint8_t { Open, Latin, Arabic };
    std::vector<Face> face(cps.size(), Face::Open);
    for (size_t i = 0; i < cps.size(); ++i) {
        if (IsArabicCodePoint(cps[i]))
            face[i] = arabicFont ? Face::Arabic : Face::Latin;
        else if (IsLatinStrong(cps[i]))
            face[i] = Face::Latin;
    }
    // Whether character i may take the face f. A combining mark goes with its neighbour even if
    // the font lacks it, so that it is not parted from its letter. The Arabic font is asked only
    // when a face is already Arabic, which implies that arabicFont is not null.
    auto provided = [&](size_t i, Face f) {
        return f == Face::Latin || IsCombiningMark(cps[i]) ||
               TTF_GlyphIsProvided32(arabicFont, static_cast<Uint32>(cps[i]));
    };
    // Neighbours are sought within one run, because characters next to each other in the text but
    // in different runs need not be next to each other on screen. The forward pass carries a face
    // along: in "ab, " the comma takes it from b and the space from the comma. An opening bracket
    // at the start of a run has nothing before it and waits for the backward pass.
    for (const BidiRun& run : runs) {
        const size_t end = run.first + run.count;
        for (size_t i = run.first; i < end; ++i) {  // after the character before
            if (face[i] != Face::Open || i == run.first || face[i - 1] == Face::Open) continue;
            if (provided(i, face[i - 1])) face[i] = face[i - 1];
        }
        for (size_t i = end; i-- > run.first;) {  // else before the character after
            if (face[i] != Face::Open || i + 1 == end || face[i + 1] == Face::Open) continue;
            if (provided(i, face[i + 1])) face[i] = face[i + 1];
        }
        // What is still open, such as a run of punctuation alone, goes to DejaVu.
        for (size_t i = run.first; i < end; ++i)
            if (face[i] == Face::Open) face[i] = Face::Latin;

        std::vector<Piece> pieces;
        for (size_t i = run.first; i < end; ++i) {
            // In an ordered line the direction controls have done their work once the runs are
            // known, and they are neither measured nor drawn.
            if (plan.ordered && IsBidiControl(cps[i])) continue;
            const bool arabic = face[i] == Face::Arabic;
            if (pieces.empty() || pieces.back().arabicFont != arabic) {
                pieces.emplace_back();
                pieces.back().arabicFont = arabic;
                pieces.back().rightToLeft = run.rightToLeft;
            }
            Piece& p = pieces.back();
            p.text.append(line.substr(begins[i], begins[i + 1] - begins[i]));
            // The index counts the whole line, dropped controls included, so a caret passed to
            // CaretX must count a leading direction mark too. The matching entry in ends is the
            // byte offset just after the character in the piece's text.
            p.sources.push_back(i);
            p.ends.push_back(p.text.size());
        }
        // A right-to-left run shows its first piece at its right end.
        if (run.rightToLeft) std::reverse(pieces.begin(), pieces.end());
        for (Piece& p : pieces) {
            // Pieces 40 and 25 pixels wide get x 0 and 40 and leave the plan's width at 65.
            p.x = plan.width;
            p.w = SizeOf(Ready(p, plan.ordered, px, bold), p.text);
            plan.width += p.w;
            plan.pieces.push_back(std::move(p));
        }
    }
    return plan;
}

int SdlRenderer::Width(std::string_view line, int px, bool bold) {
    if (line.empty() || !Font(px, bold, false)) return 0;
    return PlanLine(line, px, bold).width;
}

LineMetrics SdlRenderer::Lines(std::string_view text, int px, bool bold) {
    TTF_Font* latin = Font(px, bold, false);
    // With no font to ask, the size itself stands in for all three measures.
    if (!latin) return {px, px, px};
    LineMetrics m{TTF_FontAscent(latin), TTF_FontHeight(latin), TTF_FontLineSkip(latin)};
    TTF_Font* arabic = Font(px, bold, true);
    // The two fonts are the same when the Arabic one could not be opened; then, as for text
    // without Arabic, the font's own figures serve and no image is drawn.
    if (arabic == latin || !ContainsArabic(text)) return m;
    // Noto Sans Arabic's own ascent and descent (2.1 em together) would leave an Arabic line
    // half empty: the line gets what the text's own letters and marks reach, which no line of
    // it can pass (a line's marks and letters stand as they do in the whole text).
    std::string key(text);
    // The separator keeps text and size apart: without it "x1" at size 6 and "x" at size 16 would
    // share the key "x16".
    key += '\x1f';
    key += std::to_string(px) + (bold ? "b" : "r");
    if (auto it = inks_.find(key); it != inks_.end()) return it->second;
    // The trial image has room for the larger ascent and the larger descent of the two fonts.
    // TTF_FontDescent is negative below the baseline, hence the sign.
    const int ascent = std::max(m.ascent, TTF_FontAscent(arabic));
    const int height = ascent + std::max(m.height - m.ascent, -TTF_FontDescent(arabic));
    int top = -1, bottom = -1;
    // In pieces of some words each, so that a long text never needs one huge image.
    constexpr size_t kPieceBytes = 256;
    for (size_t from = 0; from < text.size();) {
        size_t to = std::min(text.size(), from + kPieceBytes);
        if (to < text.size()) {
            // Cuts at the last space or line break within the limit, else at the next one after
            // it, else at the end. No character or joined word is split, and requiring space >
            // from rules out an empty piece here. A cut at byte 250 makes the next piece start at
            // 251, past the separator.
            const size_t space = text.find_last_of(" \n", to);
            to = space != std::string_view::npos && space > from ? space
                                                                 : text.find_first_of(" \n", to);
            if (to == std::string_view::npos) to = text.size();
        }
        std::string piece(text.substr(from, to - from));
        std::replace(piece.begin(), piece.end(), '\n', ' ');
        from = to + 1;
        const TextScript script = ClassifyText(piece);
        const std::string line = LineToDraw(piece, script, ReadsRightToLeft(piece, script));
        SDL_Surface* s = RenderLine(line, px, bold, {ascent, height, height});
        if (!s) continue;
        for (int y = 0; y < s->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                              y * s->pitch);
            // The top byte of an ARGB pixel is its alpha, so a row with a nonzero one has ink. top
            // and bottom span the pieces together and stay -1 while no ink is found.
            if (std::any_of(row, row + s->w, [](Uint32 p) { return (p >> 24) != 0; })) {
                if (top < 0 || y < top) top = y;
                bottom = std::max(bottom, y);
            }
        }
        SDL_FreeSurface(s);
    }
    if (top >= 0) {
        const int pad = std::max(1, px / 20);
        // Say size 20 has a Latin ascent of 19 and height of 24, the trial baseline is at 27, and
        // ink covers rows 5 to 33. Then pad is 1, descent is max(5, 8) = 8, ascent is max(19, 23)
        // = 23, and height and line skip become 31. The maxima keep the line from getting smaller
        // than a Latin one.
        const int descent = std::max(m.height - m.ascent, bottom + 1 - ascent + pad);
        m.ascent = std::max(m.ascent, ascent - top + pad);
        m.height = m.ascent + descent;
        m.lineSkip = std::max(m.lineSkip, m.height);
    }
    // The measures can be worked out again, so the whole map is dropped at its limit instead of
    // tracking which entries are old.
    if (inks_.size() >= kTextureCacheSize * 4) inks_.clear();
    inks_.emplace(std::move(key), m);
    return m;
}

int SdlRenderer::CaretX(std::string_view line, size_t caret, int px, bool bold) {
    if (!Font(px, bold, false)) return 0;
    Plan plan = PlanLine(line, px, bold);
    // The caret follows the character before it: after it in a left-to-right run, before it
    // (to its left) in a right-to-left one; at the start edge when nothing precedes it.
    const Piece* at = nullptr;
    size_t k = 0, best = 0;
    // Pieces stand in screen order, so they are all searched for the highest index below the
    // caret. Caret 3 lands on character 2, or on 1 if 2 was a dropped control.
    for (const Piece& p : plan.pieces)
        for (size_t j = 0; j < p.sources.size(); ++j)
            if (p.sources[j] < caret && (!at || p.sources[j] >= best)) {
                at = &p;
                k = j;
                best = p.sources[j];
            }
    if (!at) return plan.rightToLeft ? plan.width : 0;
    // The width of the piece up to and including that character. For a piece at x 100, 60 wide,
    // with 20 before the caret, the caret stands at 120 left to right and at 140 right to left.
    const int before = SizeOf(Ready(*at, plan.ordered, px, bold), at->text.substr(0, at->ends[k]));
    return at->rightToLeft ? at->x + at->w - before : at->x + before;
}

// Draws a line in white on a transparent image that the caller must free. The result is null
// without DejaVu or when the image cannot be made; a piece that fails to render leaves a gap. The
// size is at least 1 by 1, since SDL makes no texture from an empty surface.
SDL_Surface* SdlRenderer::RenderLine(std::string_view line, int px, bool bold,
                                     const LineMetrics& m) {
    if (!Font(px, bold, false)) return nullptr;
    const Plan plan = PlanLine(line, px, bold);
    const int w = std::max(1, plan.width), h = std::max(1, m.height);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    // White with alpha 0: the colour is white throughout, so tinting the texture gives the text
    // colour and soft edges pick up no dark fringe.
    SDL_FillRect(out, nullptr, 0x00FFFFFF);
    for (const Piece& p : plan.pieces) {
        TTF_Font* f = Ready(p, plan.ordered, px, bold);
        if (!f || p.text.empty()) continue;
        SDL_Surface* rendered = TTF_RenderUTF8_Blended(f, p.text.c_str(), {255, 255, 255, 255});
        if (!rendered) continue;
        // The loop below reads pixels as 32-bit ARGB, whatever format the font library returned.
        SDL_Surface* s = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(rendered);
        if (!s) continue;
        // Every font's baseline on the line's; coverage adds up as the larger of the two, since
        // all of it is white.
        const int dy = m.ascent - TTF_FontAscent(f);
        for (int y = std::max(0, -dy); y < s->h && y + dy < h; ++y) {
            const auto* src = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                              y * s->pitch);
            auto* dst =
                reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + (y + dy) * out->pitch);
            for (int x = 0; x < s->w && p.x + x < w; ++x) {
                if (p.x + x < 0) continue;
                const Uint32 a = std::max(src[x] >> 24, dst[p.x + x] >> 24);
                dst[p.x + x] = (a << 24) | 0x00FFFFFF;
            }
        }
        SDL_FreeSurface(s);
    }
    return out;
}

// Returns the cached texture for a command's line, or null if it cannot be made. The cache keeps
// ownership, and a later call may destroy the texture to make room. Colour is not part of the key,
// because the white image is tinted when drawn; ascent and height are, because they shape the
// image.
SDL_Texture* SdlRenderer::LineTexture(const DrawCmd& cmd) {
    std::string key = cmd.text;
    key += '\x1f';
    key += std::to_string(cmd.px) + (cmd.bold ? "b" : "r") + std::to_string(cmd.ascent) + "/" +
           std::to_string(cmd.lineHeight);
    if (auto it = lines_.find(key); it != lines_.end()) {
        // Moves the entry to the front as the most recently used. Splicing keeps list iterators
        // valid, so the one stored in lines_ still holds.
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->texture;
    }
    // A command that brings its line height has been laid out with it, and the image must match;
    // otherwise the text is measured here.
    const LineMetrics m = cmd.lineHeight > 0 ? LineMetrics{cmd.ascent, cmd.lineHeight, 0}
                                             : Lines(cmd.text, cmd.px, cmd.bold);
    SDL_Surface* s = RenderLine(cmd.text, cmd.px, cmd.bold, m);
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    lru_.push_front({key, t});
    lines_[key] = lru_.begin();
    // A call adds at most one entry, so dropping one from the back keeps the limit. The key is
    // needed for the map before the list node goes.
    if (lru_.size() > kTextureCacheSize) {
        SDL_DestroyTexture(lru_.back().texture);
        lines_.erase(lru_.back().key);
        lru_.pop_back();
    }
    return t;
}

void SdlRenderer::ApplyClip() {
    if (clips_.empty()) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    SDL_RenderSetClipRect(renderer_, &clips_.back());
}

void SdlRenderer::Draw(const DrawList& list) {
    // Clips left pushed by an earlier list do not carry over into this one.
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    for (const DrawCmd& cmd : list) {
        switch (cmd.kind) {
            case DrawCmd::Kind::Fill:
                FillRounded(cmd.rect, cmd.radius, cmd.color);
                break;
            case DrawCmd::Kind::Icon:
                DrawIcon(cmd);
                break;
            case DrawCmd::Kind::Text: {
                SDL_Texture* t = LineTexture(cmd);
                if (!t) break;
                // Commands of different colours can share a texture, so both tints are set before
                // each copy.
                SDL_SetTextureColorMod(t, cmd.color.r, cmd.color.g, cmd.color.b);
                SDL_SetTextureAlphaMod(t, cmd.color.a);
                SDL_FRect dst{cmd.rect.x, cmd.rect.y, cmd.rect.w, cmd.rect.h};
                SDL_RenderCopyF(renderer_, t, nullptr, &dst);
                break;
            }
            case DrawCmd::Kind::PushClip: {
                SDL_Rect r{static_cast<int>(std::floor(cmd.rect.x)),
                           static_cast<int>(std::floor(cmd.rect.y)),
                           static_cast<int>(std::ceil(cmd.rect.w)),
                           static_cast<int>(std::ceil(cmd.rect.h))};
                // The stack holds rectangles already cut down by the ones below, so a pop just
                // restores the one beneath. An outer clip from 0 to 100 and an inner one from 50
                // to 150 give 50 to 100.
                if (!clips_.empty()) {
                    SDL_Rect both;
                    if (!SDL_IntersectRect(&r, &clips_.back(), &both)) both = {r.x, r.y, 0, 0};
                    r = both;
                }
                // An empty clip rectangle would mean "no clipping" to SDL.
                if (r.w <= 0 || r.h <= 0) r = {-10, -10, 1, 1};
                clips_.push_back(r);
                ApplyClip();
                break;
            }
            case DrawCmd::Kind::PopClip:
                if (!clips_.empty()) clips_.pop_back();
                ApplyClip();
                break;
        }
    }
}

void SdlRenderer::FillRounded(const PixelRect& r, float radius, Rgba8 c) {
    // At most half the shorter side, so corners cannot overlap: a 40 by 20 box with radius 30 gets
    // 10 and ends in half circles.
    radius = std::min({radius, r.w / 2, r.h / 2});
    if (radius < 1) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_FRect f{r.x, r.y, r.w, r.h};
        SDL_RenderFillRectF(renderer_, &f);
        return;
    }
    // A fan over the outline, plus a one-pixel ring fading to nothing outside it for a soft edge.
    const int steps = std::clamp(static_cast<int>(std::ceil(radius / 2.5f)), 3, 16);
    const SDL_Color solid{c.r, c.g, c.b, c.a}, clear{c.r, c.g, c.b, 0};
    vertices_.clear();
    indices_.clear();
    vertices_.push_back({{r.x + r.w / 2, r.y + r.h / 2}, solid, {0, 0}});
    // Corner centres in the order the angle sweeps with y down: bottom right, bottom left, top
    // left, top right. Each corner takes a quarter turn with both ends included, and the straight
    // sides join one corner's end to the next one's start.
    const float cx[4] = {r.x + r.w - radius, r.x + radius, r.x + radius, r.x + r.w - radius};
    const float cy[4] = {r.y + r.h - radius, r.y + r.h - radius, r.y + radius, r.y + radius};
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i <= steps; ++i) {
            float a = (corner + static_cast<float>(i) / steps) * static_cast<float>(M_PI) / 2;
            float nx = std::cos(a), ny = std::sin(a);
            vertices_.push_back(
                {{cx[corner] + nx * (radius - 0.5f), cy[corner] + ny * (radius - 0.5f)},
                 solid,
                 {0, 0}});
            vertices_.push_back(
                {{cx[corner] + nx * (radius + 0.5f), cy[corner] + ny * (radius + 0.5f)},
                 clear,
                 {0, 0}});
        }
    // Vertex 0 is the centre, followed by pairs of an inner solid and an outer clear point. Radius
    // 10 makes 4 corners of 5 points, so 41 vertices and n = 20.
    const int n = (static_cast<int>(vertices_.size()) - 1) / 2;
    for (int i = 0; i < n; ++i) {
        int in0 = 1 + 2 * i, out0 = in0 + 1;
        // The modulo joins the last point to the first and closes the outline. The first triangle
        // fills towards the centre, the other two make up the fading ring.
        int in1 = 1 + 2 * ((i + 1) % n), out1 = in1 + 1;
        indices_.insert(indices_.end(), {0, in0, in1, in0, out0, out1, in0, out1, in1});
    }
    SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
}

void SdlRenderer::DrawIcon(const DrawCmd& cmd) {
    // Drawn in a unit square (y down) fitted into the middle of the rectangle.
    float s = std::min(cmd.rect.w, cmd.rect.h);
    float ox = cmd.rect.x + (cmd.rect.w - s) / 2, oy = cmd.rect.y + (cmd.rect.h - s) / 2;
    const SDL_Color col{cmd.color.r, cmd.color.g, cmd.color.b, cmd.color.a};
    vertices_.clear();
    indices_.clear();
    auto vertex = [&](float x, float y) {
        vertices_.push_back({{ox + x * s, oy + y * s}, col, {0, 0}});
        return static_cast<int>(vertices_.size()) - 1;
    };
    // The corners must follow one another around the shape, as it is split along the diagonal from
    // the first to the third.
    auto quad = [&](float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                    float y3) {
        int a = vertex(x0, y0), b = vertex(x1, y1), c = vertex(x2, y2), d = vertex(x3, y3);
        indices_.insert(indices_.end(), {a, b, c, a, c, d});
    };
    auto line = [&](float x0, float y0, float x1, float y1, float width) {
        float dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
        // Half the width, at right angles to the line. The two ends must differ, since their
        // distance is the divisor.
        float px = -dy / len * width / 2, py = dx / len * width / 2;
        quad(x0 + px, y0 + py, x1 + px, y1 + py, x1 - px, y1 - py, x0 - px, y0 - py);
    };
    // Ten segments of 10 degrees from -50 to 50, so the arc bulges to the right of its centre. The
    // width lies half on either side of the radius: 0.15 and 0.06 cover 0.12 to 0.18.
    auto arc = [&](float cx, float cy, float radius, float width) {
        const int steps = 10;
        for (int i = 0; i < steps; ++i) {
            float a0 = (-50 + 100.f * i / steps) * static_cast<float>(M_PI) / 180;
            float a1 = (-50 + 100.f * (i + 1) / steps) * static_cast<float>(M_PI) / 180;
            float r0 = radius - width / 2, r1 = radius + width / 2;
            quad(cx + r0 * std::cos(a0), cy + r0 * std::sin(a0), cx + r1 * std::cos(a0),
                 cy + r1 * std::sin(a0), cx + r1 * std::cos(a1), cy + r1 * std::sin(a1),
                 cx + r0 * std::cos(a1), cy + r0 * std::sin(a1));
        }
    };
    // The speaker: a box and its cone.
    quad(0.16f, 0.39f, 0.33f, 0.39f, 0.33f, 0.61f, 0.16f, 0.61f);
    quad(0.33f, 0.39f, 0.52f, 0.22f, 0.52f, 0.78f, 0.33f, 0.61f);
    if (cmd.icon == Icon::SpeakerOn) {
        arc(0.52f, 0.5f, 0.15f, 0.06f);
        arc(0.52f, 0.5f, 0.27f, 0.06f);
    } else {
        line(0.62f, 0.37f, 0.86f, 0.63f, 0.07f);
        line(0.62f, 0.63f, 0.86f, 0.37f, 0.07f);
    }
    SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
}

}  // namespace qm
