// Draws a DrawList with an SDL renderer: rounded fills with a soft edge, the built-in icons, and
// text lines through SDL2_ttf (DejaVu Sans, regular and bold). Line images are rendered white
// once and tinted when drawn, so a colour or a fade never renders a text again.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/draw_list.h"

namespace qm {

class SdlRenderer : public TextMeasurer {
  public:
    static constexpr size_t kTextureCacheSize = 384;
    static constexpr const char* kDefaultFontDir = "/usr/share/fonts/truetype/dejavu";

    // fontDir holds DejaVuSans.ttf and DejaVuSans-Bold.ttf; $QUILLMARK_FONT_DIR overrides it.
    explicit SdlRenderer(SDL_Renderer* renderer, std::string fontDir = kDefaultFontDir);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    int Width(std::string_view display, int px, bool bold) override;
    int LineSkip(int px, bool bold) override;
    int Height(int px, bool bold) override;

    // Clears the target and draws the list; the caller presents.
    void Draw(const DrawList& list);
    // "" while the fonts load, else why they do not (texts are then left out).
    const std::string& fontError() const { return fontError_; }

  private:
    TTF_Font* Font(int px, bool bold);
    SDL_Texture* LineTexture(const DrawCmd& cmd);
    void FillRounded(const PixelRect& r, float radius, Rgba8 c);
    void DrawIcon(const DrawCmd& cmd);
    void ApplyClip();

    SDL_Renderer* renderer_;
    std::string fontDir_, fontError_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    struct Line {
        std::string key;
        SDL_Texture* texture;
    };
    std::list<Line> lru_;
    std::unordered_map<std::string, std::list<Line>::iterator> lines_;
    std::vector<SDL_Rect> clips_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
};

}  // namespace qm
