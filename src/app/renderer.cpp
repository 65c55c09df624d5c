/*
 * Replays a list of draw commands as SDL calls, one frame per call of Draw. Text goes through two
 * caches, open fonts by size and weight and rendered lines by content, so a repeated line costs
 * one textured copy. Rounded fills and icons are built as triangles in two scratch buffers that
 * each shape refills from empty. Clips form a stack whose top is already narrowed by those below
 * it. The renderer handle is borrowed, so this object must be destroyed before that handle and
 * before SDL_ttf is shut down.
 */
#include "app/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm {

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, std::string fontDir)
    : renderer_(renderer), fontDir_(std::move(fontDir)) {
    // Has to come before the font is opened below, which already uses the directory. A variable
    // that is set but empty leaves the directory as given.
    if (const char* env = std::getenv("QUILLMARK_FONT_DIR"); env && *env) fontDir_ = env;
    // Applies to plain fills and to untextured geometry, so translucent colours and the soft edges
    // mix with what lies beneath.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    Font(16, false);  // reports a missing font at once rather than at the first text
}

SdlRenderer::~SdlRenderer() {
    for (auto& l : lru_) SDL_DestroyTexture(l.texture);
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
}

TTF_Font* SdlRenderer::Font(int px, bool bold) {
    // The clamped size is also the cache key: 0 shares the entry of 1, and 2000 that of 512.
    px = std::clamp(px, 1, 512);
    // The null entry goes in before the file is opened, so a size that failed stays null and is
    // not tried again on every text.
    auto [it, added] = fonts_.try_emplace({px, bold}, nullptr);
    if (!added) return it->second;
    std::string path = fontDir_ + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
    TTF_Font* f = TTF_OpenFont(path.c_str(), px);
    if (!f) {
        if (fontError_.empty()) fontError_ = "cannot open font " + path + ": " + TTF_GetError();
        return nullptr;
    }
    // Texts arrive shaped and in display order: the font must neither reorder nor reshape them.
    TTF_SetFontDirection(f, TTF_DIRECTION_LTR);
    // The ISO 15924 code for common script, which selects no script's own joining rules.
    TTF_SetFontScriptName(f, "Zyyy");
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    it->second = f;
    return f;
}

int SdlRenderer::Width(std::string_view display, int px, bool bold) {
    TTF_Font* f = Font(px, bold);
    if (!f || display.empty()) return 0;
    int w = 0, h = 0;
    // A string_view need not end in a zero byte, which SDL_ttf relies on, hence the copy.
    std::string s(display);
    return TTF_SizeUTF8(f, s.c_str(), &w, &h) == 0 ? w : 0;
}

int SdlRenderer::LineSkip(int px, bool bold) {
    TTF_Font* f = Font(px, bold);
    // Without a font the pixel size stands in, so lines still take up height although their width
    // measures 0.
    return f ? TTF_FontLineSkip(f) : px;
}

int SdlRenderer::Height(int px, bool bold) {
    TTF_Font* f = Font(px, bold);
    return f ? TTF_FontHeight(f) : px;
}

SDL_Texture* SdlRenderer::LineTexture(const DrawCmd& cmd) {
    std::string key = cmd.text;
    // The separator keeps text and size apart: without it "Hi1" at 20 and "Hi" at 120 would both
    // give "Hi120b". Colour is left out of the key because the image is white.
    key += '\x1f';
    key += std::to_string(cmd.px) + (cmd.bold ? "b" : "r");
    if (auto it = lines_.find(key); it != lines_.end()) {
        // Splicing moves the node without invalidating iterators, so those held in lines_ stay
        // good.
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->texture;
    }
    TTF_Font* f = Font(cmd.px, cmd.bold);
    if (!f) return nullptr;
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, cmd.text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    lru_.push_front({key, t});
    lines_[key] = lru_.begin();
    // The new line sits at the front, so the one evicted is the least recently used and not the
    // texture about to be returned. The map entry goes first, since its key is read from the list
    // node.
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
    // A clip that the previous list pushed and did not pop must not narrow this frame.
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
                // Commands of different colours share a cached texture, so tint and alpha are set
                // anew for each copy.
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
                // Intersecting with the top alone is enough, as it already includes its ancestors:
                // inside a clip spanning x 0 to 100, one spanning 80 to 130 becomes 80 to 100.
                // Popping brings the parent back unchanged.
                if (!clips_.empty()) {
                    SDL_Rect both;
                    // Without overlap the size is zero, which the check below turns into a
                    // rectangle off the target, so nothing inside shows.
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
    // A 40 by 20 rectangle asked for radius 30 gets 10 and becomes a pill.
    radius = std::min({radius, r.w / 2, r.h / 2});
    if (radius < 1) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_FRect f{r.x, r.y, r.w, r.h};
        SDL_RenderFillRectF(renderer_, &f);
        return;
    }
    // A fan over the outline, plus a one-pixel ring fading to nothing outside it for a soft edge.
    const int steps = std::clamp(static_cast<int>(std::ceil(radius / 2.5f)), 3, 16);
    // The clear colour keeps the same red, green and blue, so the edge fades in alpha only and
    // does not darken.
    const SDL_Color solid{c.r, c.g, c.b, c.a}, clear{c.r, c.g, c.b, 0};
    vertices_.clear();
    indices_.clear();
    vertices_.push_back({{r.x + r.w / 2, r.y + r.h / 2}, solid, {0, 0}});
    // Corner centres in the order the angle visits them with y down: bottom right, bottom left,
    // top left, top right.
    const float cx[4] = {r.x + r.w - radius, r.x + radius, r.x + radius, r.x + r.w - radius};
    const float cy[4] = {r.y + r.h - radius, r.y + r.h - radius, r.y + radius, r.y + radius};
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i <= steps; ++i) {
            float a = (corner + static_cast<float>(i) / steps) * static_cast<float>(M_PI) / 2;
            float nx = std::cos(a), ny = std::sin(a);
            // Solid stops half a pixel inside the radius and clear half a pixel outside: 9.5 and
            // 10.5 for radius 10.
            vertices_.push_back(
                {{cx[corner] + nx * (radius - 0.5f), cy[corner] + ny * (radius - 0.5f)},
                 solid,
                 {0, 0}});
            vertices_.push_back(
                {{cx[corner] + nx * (radius + 0.5f), cy[corner] + ny * (radius + 0.5f)},
                 clear,
                 {0, 0}});
        }
    // Vertex 0 is the centre, followed by pairs of inner and outer points. Radius 10 takes 4
    // steps, so 5 pairs per corner, 41 vertices and n = 20.
    const int n = (static_cast<int>(vertices_.size()) - 1) / 2;
    for (int i = 0; i < n; ++i) {
        int in0 = 1 + 2 * i, out0 = in0 + 1;
        // The modulo joins the last pair to the first and closes the outline.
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
    auto quad = [&](float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                    float y3) {
        // Corners must be given in order around the outline, because the quad is split along the
        // diagonal from the first to the third.
        int a = vertex(x0, y0), b = vertex(x1, y1), c = vertex(x2, y2), d = vertex(x3, y3);
        indices_.insert(indices_.end(), {a, b, c, a, c, d});
    };
    auto line = [&](float x0, float y0, float x1, float y1, float width) {
        // The two ends must differ, since the length is a divisor below.
        float dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
        float px = -dy / len * width / 2, py = dx / len * width / 2;
        quad(x0 + px, y0 + py, x1 + px, y1 + py, x1 - px, y1 - py, x0 - px, y0 - py);
    };
    auto arc = [&](float cx, float cy, float radius, float width) {
        // Ten segments of 10 degrees each, from -50 to 50, open to the right.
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
        // Bands from 0.12 to 0.18 and from 0.24 to 0.30 around the cone's mouth, so the outer one
        // ends at x = 0.82, inside the square.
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
