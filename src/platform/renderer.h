// Draws a DrawList with an SDL renderer: rounded fills with a soft edge, the built-in icons, and
// text lines through SDL2_ttf and its HarfBuzz shaping: Arabic in Noto Sans Arabic, the rest in
// DejaVu Sans (regular and bold), each run of a line in its own direction. Line images are
// rendered white once and tinted when drawn, so a colour or a fade never renders a text again.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <list>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/draw_list.h"

namespace qm {

class SdlRenderer : public TextMeasurer {
  public:
    static constexpr size_t kTextureCacheSize = 384;
    static constexpr const char* kDefaultFontDir = "/usr/share/fonts/truetype/dejavu";
    static constexpr const char* kDefaultArabicFontDir = "/usr/share/fonts/truetype/noto";

    // fontDir holds DejaVuSans.ttf and DejaVuSans-Bold.ttf ($QUILLMARK_FONT_DIR overrides it),
    // arabicFontDir NotoSansArabic-Regular.ttf and NotoSansArabic-Bold.ttf
    // ($QUILLMARK_ARABIC_FONT_DIR overrides it).
    explicit SdlRenderer(SDL_Renderer* renderer, std::string fontDir = kDefaultFontDir,
                         std::string arabicFontDir = kDefaultArabicFontDir);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    int Width(std::string_view line, int px, bool bold) override;
    LineMetrics Lines(std::string_view text, int px, bool bold) override;
    int CaretX(std::string_view line, size_t caret, int px, bool bold) override;

    // A line's image as Draw shows it: white, its coverage in alpha (ARGB8888), Width wide and
    // m.height high. nullptr without a font; the caller frees it.
    SDL_Surface* RenderLine(std::string_view line, int px, bool bold, const LineMetrics& m);

    // Clears the target and draws the list; the caller presents.
    void Draw(const DrawList& list);
    // "" while the fonts load, else why they do not (texts are then left out).
    const std::string& fontError() const { return fontError_; }
    // "" while the Arabic font loads, else why not: DejaVu Sans then draws Arabic too.
    const std::string& arabicFontError() const { return arabicFontError_; }

  private:
    // A stretch of a line drawn with one font in one direction.
    struct Piece {
        std::string text;
        std::vector<size_t> sources, ends;  // per code point: index in the line, end in text
        bool rightToLeft = false, arabicFont = false;
        int x = 0, w = 0;
    };
    struct Plan {
        std::vector<Piece> pieces;
        int width = 0;
        bool rightToLeft = false;
        bool ordered = false;  // a logical line: runs ordered and shaped for their script
    };
    Plan PlanLine(std::string_view line, int px, bool bold);
    TTF_Font* Font(int px, bool bold, bool arabic);
    // The piece's font, set for its direction and script.
    TTF_Font* Ready(const Piece& p, bool ordered, int px, bool bold);
    int SizeOf(TTF_Font* f, const std::string& text);
    SDL_Texture* LineTexture(const DrawCmd& cmd);
    void FillRounded(const PixelRect& r, float radius, Rgba8 c);
    void DrawIcon(const DrawCmd& cmd);
    void ApplyClip();

    SDL_Renderer* renderer_;
    std::string fontDir_, fontError_, arabicFontDir_, arabicFontError_;
    std::map<std::tuple<int, bool, bool>, TTF_Font*> fonts_;
    struct Line {
        std::string key;
        SDL_Texture* texture;
    };
    std::list<Line> lru_;
    std::unordered_map<std::string, std::list<Line>::iterator> lines_;
    std::unordered_map<std::string, LineMetrics> inks_;  // Arabic texts' line metrics
    std::vector<SDL_Rect> clips_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
};

}  // namespace qm
