// Lines drawn with the window's fonts on an off-screen surface (no display needed): Arabic is
// shaped with its marks, mixed lines stand in reading order, and the caret finds its place.
#include "platform/renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

const std::string kRlm = "\u200F", kLrm = "\u200E";

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> alpha;
    int top = -1, bottom = -1;  // the first and last rows with ink
};

class Renderer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0);
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface_, nullptr);
        sdl_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(sdl_, nullptr);
        r_ = std::make_unique<SdlRenderer>(sdl_);
        ASSERT_EQ(r_->fontError(), "");
        ASSERT_EQ(r_->arabicFontError(), "");
    }
    void TearDown() override {
        r_.reset();
        if (sdl_) SDL_DestroyRenderer(sdl_);
        if (surface_) SDL_FreeSurface(surface_);
        TTF_Quit();
    }

    Image Render(const std::string& line, const LineMetrics& m) {
        Image img;
        SDL_Surface* s = r_->RenderLine(line, kPx, false, m);
        if (!s) return img;
        img.w = s->w;
        img.h = s->h;
        for (int y = 0; y < s->h; ++y) {
            const auto* row =
                reinterpret_cast<const Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x) {
                img.alpha.push_back(static_cast<uint8_t>(row[x] >> 24));
                if (row[x] >> 24) {
                    if (img.top < 0) img.top = y;
                    img.bottom = y;
                }
            }
        }
        SDL_FreeSurface(s);
        return img;
    }
    // Columns [x, x + w) of an image.
    static std::vector<uint8_t> Columns(const Image& img, int x, int w) {
        std::vector<uint8_t> out;
        for (int y = 0; y < img.h; ++y)
            for (int i = x; i < x + w && i < img.w; ++i)
                out.push_back(img.alpha[static_cast<size_t>(y * img.w + i)]);
        return out;
    }

    static constexpr int kPx = 32;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<SdlRenderer> r_;
};

TEST_F(Renderer, VowelMarksAreDrawnWithinTheLine) {
    const std::string marked = kRlm + "أَيٌّ مِمّا يَلي", bare = kRlm + "أي مما يلي";
    const LineMetrics m = r_->Lines(marked, kPx, false);
    const Image withMarks = Render(marked, m), without = Render(bare, m);
    ASSERT_GT(without.w, 0);
    EXPECT_NE(withMarks.alpha, without.alpha);
    // Marks stand above the letters, and the line leaves room for them: no row of ink is cut.
    EXPECT_LT(withMarks.top, without.top);
    EXPECT_GT(withMarks.top, 0);
    EXPECT_LT(withMarks.bottom, withMarks.h - 1);
    EXPECT_GT(m.height, r_->Lines("Hello", kPx, false).height);
}

TEST_F(Renderer, MixedLinesStandInReadingOrder) {
    struct Case {
        const char* name;
        std::string line;
        std::vector<std::string> parts;  // drawn on their own, from the left
    } cases[] = {
        {"Latin first in a left-to-right line",
         kLrm + "Score 12 نقاط",
         {"Score 12 ", kRlm + "نقاط"}},
        {"Arabic first in a right-to-left line",
         kRlm + "Score 12 نقاط",
         {kRlm + " نقاط", "Score 12"}},
        {"Arabic-Indic digits keep their order",
         kRlm + "النتيجة ١٢٣ نقطة",
         {kRlm + " نقطة", kRlm + "١٢٣", kRlm + "النتيجة "}},
    };
    for (const Case& c : cases) {
        const LineMetrics m = r_->Lines(c.line, kPx, false);
        const Image whole = Render(c.line, m);
        int x = 0;
        for (const std::string& part : c.parts) {
            const Image p = Render(part, m);
            ASSERT_GT(p.w, 1) << c.name;
            EXPECT_EQ(Columns(whole, x, p.w), p.alpha) << c.name << ": " << part << " at " << x;
            x += p.w;
        }
        EXPECT_EQ(x, whole.w) << c.name;
    }
    // The digits are drawn as typed: neither made Western nor turned around.
    const LineMetrics m = r_->Lines(kRlm + "١٢٣", kPx, false);
    const Image typed = Render(kRlm + "١٢٣", m);
    EXPECT_NE(typed.alpha, Render(kRlm + "123", m).alpha);
    EXPECT_NE(typed.alpha, Render(kRlm + "٣٢١", m).alpha);
}

TEST_F(Renderer, TheCaretStandsByTheCharacterBeforeIt) {
    auto caret = [&](const std::string& line, size_t at) {
        return r_->CaretX(line, at, kPx, false);
    };
    auto width = [&](const std::string& line) { return r_->Width(line, kPx, false); };
    EXPECT_EQ(caret("Paris", 0), 0);
    EXPECT_EQ(caret("Paris", 2), width("Pa"));
    EXPECT_EQ(caret("Paris", 5), width("Paris"));

    // Right to left: from the right end leftwards; the direction mark is index 0.
    const std::string slm = kRlm + "سلم";
    EXPECT_EQ(caret(slm, 1), width(slm));
    EXPECT_LT(caret(slm, 2), width(slm));
    EXPECT_LT(caret(slm, 3), caret(slm, 2));
    EXPECT_GT(caret(slm, 3), 0);
    EXPECT_EQ(caret(slm, 4), 0);

    // "سلم ab" shows as "ab ملس": after the space the caret stands right of "ab".
    const std::string rtl = kRlm + "سلم ab";
    EXPECT_EQ(caret(rtl, 5), width("ab"));
    EXPECT_EQ(caret(rtl, 6), width("a"));
    EXPECT_GT(caret(rtl, 4), width("ab"));
    // "ab سل" left to right: after the space, not at the far end of the Arabic word.
    const std::string ltr = kLrm + "ab سل";
    EXPECT_EQ(caret(ltr, 4), width("ab "));
    EXPECT_GT(caret(ltr, 5), width("ab "));
    EXPECT_EQ(caret(ltr, 6), width("ab "));
}

TEST_F(Renderer, WithoutTheArabicFontDejaVuSansDrawsArabic) {
    SdlRenderer fallback(sdl_, SdlRenderer::kDefaultFontDir, "/nonexistent/fonts");
    EXPECT_EQ(fallback.fontError(), "");
    EXPECT_NE(fallback.arabicFontError().find("/nonexistent/fonts/NotoSansArabic-Regular.ttf"),
              std::string::npos)
        << fallback.arabicFontError();
    const std::string line = kRlm + "أَيٌّ مِمّا";
    const LineMetrics m = fallback.Lines(line, kPx, false);
    SDL_Surface* s = fallback.RenderLine(line, kPx, false, m);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(s->w, 1);
    EXPECT_NE(s->w, r_->Width(line, kPx, false)) << "another font's widths";
    SDL_FreeSurface(s);
}

}  // namespace
}  // namespace qm
