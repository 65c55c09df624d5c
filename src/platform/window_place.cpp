/*
 * Turns the remembered window place into text and back, and fits it to the screens at hand.
 * Parsing is strict: one bad part makes the whole text nullopt, so no half-read place gets out.
 * Fitting limits the size first, because the check of whether the window can be reached uses the
 * new width.
 */
#include "platform/window_place.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace qm {

namespace {

bool Number(std::string_view s, int& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The end check refuses trailing characters: "40px" stops at "p" and fails.
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::optional<WindowPlace> ParseWindowPlace(std::string_view text) {
    std::istringstream words{std::string(text)};
    std::string first, word;
    if (!(words >> first)) return std::nullopt;
    WindowPlace p;
    std::string_view geometry = first;
    size_t at = geometry.find('@');
    // Without an "@", at is npos and substr takes the whole word as the size.
    auto size = ParseWindowSize(geometry.substr(0, at));
    if (!size) return std::nullopt;
    p.size = *size;
    if (at != std::string_view::npos) {
        std::string_view pos = geometry.substr(at + 1);
        size_t comma = pos.find(',');
        if (comma == std::string_view::npos || !Number(pos.substr(0, comma), p.x) ||
            !Number(pos.substr(comma + 1), p.y))
            return std::nullopt;
        p.placed = true;
    }
    while (words >> word) {
        if (word == "maximized")
            p.maximized = true;
        else if (word == "fullscreen")
            p.fullScreen = true;
        else
            return std::nullopt;
    }
    return p;
}

std::string FormatWindowPlace(const WindowPlace& p) {
    std::string s = std::to_string(p.size.width) + "x" + std::to_string(p.size.height);
    if (p.placed) s += "@" + std::to_string(p.x) + "," + std::to_string(p.y);
    if (p.maximized) s += " maximized";
    if (p.fullScreen) s += " fullscreen";
    return s;
}

WindowPlace FitToScreens(WindowPlace p, const std::vector<ScreenArea>& screens,
                         WindowSize smallest) {
    if (screens.empty()) return p;
    const ScreenArea& largest =
        *std::max_element(screens.begin(), screens.end(), [](auto& a, auto& b) {
            return static_cast<long long>(a.width) * a.height <
                   static_cast<long long>(b.width) * b.height;
        });
    // std::clamp needs low <= high, so a screen smaller than the minimum lowers it: smallest 640
    // on a 600-wide screen gives 600.
    auto fit = [](int v, int low, int high) { return std::clamp(v, std::min(low, high), high); };
    p.size.width = fit(p.size.width, smallest.width, largest.width);
    p.size.height = fit(p.size.height, smallest.height, largest.height);
    if (!p.placed) return p;
    // The strip where the title bar is must be on a screen well enough to grab it.
    constexpr int kBar = 32, kGrab = 100;
    bool reachable = std::any_of(screens.begin(), screens.end(), [&](const ScreenArea& s) {
        int left = std::max(p.x, s.x), right = std::min(p.x + p.size.width, s.x + s.width);
        int top = std::max(p.y, s.y), bottom = std::min(p.y + kBar, s.y + s.height);
        // A 1280-wide window needs 100 pixels of its bar across and 16 of the 32 down on one
        // single screen; a window narrower than 100 needs its full width.
        return right - left >= std::min(kGrab, p.size.width) && bottom - top >= kBar / 2;
    });
    if (!reachable) p.placed = false;
    return p;
}

}  // namespace qm
