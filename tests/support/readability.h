// How readable the texts of a frame are: each text line of a draw list with the colour it shows in
// and the colour behind it (what the fills drawn before it leave at that spot), and the contrast
// ratio between the two as WCAG 2.x defines it.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/draw_list.h"

namespace qm::testing {

// Relative luminance of an sRGB colour, alpha ignored.
inline double Luminance(Rgba8 c) {
    auto linear = [](uint8_t v) {
        double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

inline double ContrastRatio(Rgba8 a, Rgba8 b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` laid over the opaque `below` with its own alpha.
inline Rgba8 Over(Rgba8 top, Rgba8 below) {
    double a = top.a / 255.0;
    auto mix = [a](uint8_t t, uint8_t b) {
        return static_cast<uint8_t>(std::lround(t * a + b * (1 - a)));
    };
    return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), 255};
}

struct ShownText {
    const DrawCmd* cmd;
    Rgba8 ink, behind;  // both opaque, at the spot of the worst contrast
    double contrast;
};

// Every text line of the list that its clip leaves visible, with the worst contrast over a few
// spots along its middle (a line may stand partly over one fill and partly over another).
inline std::vector<ShownText> ShownTexts(const DrawList& list, Rgba8 clear = {0, 0, 0, 255}) {
    auto covers = [](const PixelRect& r, float x, float y) {
        return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
    };
    std::vector<ShownText> out;
    std::vector<PixelRect> clips;
    for (size_t i = 0; i < list.size(); ++i) {
        const DrawCmd& cmd = list[i];
        if (cmd.kind == DrawCmd::Kind::PushClip) clips.push_back(cmd.rect);
        if (cmd.kind == DrawCmd::Kind::PopClip && !clips.empty()) clips.pop_back();
        if (cmd.kind != DrawCmd::Kind::Text) continue;
        std::vector<PixelRect> openClips = clips;
        std::optional<ShownText> worst;
        for (float share : {0.15f, 0.5f, 0.85f}) {
            float x = cmd.rect.x + share * cmd.rect.w, y = cmd.rect.y + cmd.rect.h / 2;
            if (!std::all_of(openClips.begin(), openClips.end(),
                             [&](const PixelRect& c) { return covers(c, x, y); }))
                continue;
            // The fills before it, each where its own clips let it reach.
            Rgba8 behind = clear;
            std::vector<PixelRect> fillClips;
            for (size_t j = 0; j < i; ++j) {
                const DrawCmd& f = list[j];
                if (f.kind == DrawCmd::Kind::PushClip) fillClips.push_back(f.rect);
                if (f.kind == DrawCmd::Kind::PopClip && !fillClips.empty()) fillClips.pop_back();
                if (f.kind != DrawCmd::Kind::Fill || !covers(f.rect, x, y)) continue;
                if (std::all_of(fillClips.begin(), fillClips.end(),
                                [&](const PixelRect& c) { return covers(c, x, y); }))
                    behind = Over(f.color, behind);
            }
            Rgba8 ink = Over(cmd.color, behind);
            double ratio = ContrastRatio(ink, behind);
            if (!worst || ratio < worst->contrast) worst = ShownText{&cmd, ink, behind, ratio};
        }
        if (worst) out.push_back(*worst);
    }
    return out;
}

}  // namespace qm::testing
