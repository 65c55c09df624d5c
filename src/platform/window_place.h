// Where the window was on the desktop, so that the next start opens it there again: its size and
// position as a normal window, and whether it was maximised or full screen (for a projector).
// Kept in the setting "window" as "WxH", then "@X,Y" once it has a position, then " maximized"
// and " fullscreen" when it was so: "1280x800@120,40 fullscreen". Pure arithmetic, no SDL.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/layout.h"

namespace qm {

inline constexpr const char* kWindowPlaceKey = "window";
// The smallest window the layouts are checked at.
inline constexpr WindowSize kSmallestWindow{640, 480};

struct WindowPlace {
    WindowSize size;
    bool placed = false;  // false: centred on the first screen
    int x = 0, y = 0;
    bool maximized = false, fullScreen = false;
    bool operator==(const WindowPlace&) const = default;
};

// nullopt for a text that is not a place (an older or damaged setting: the window then opens
// at its default place).
std::optional<WindowPlace> ParseWindowPlace(std::string_view text);
std::string FormatWindowPlace(const WindowPlace& place);

struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// The remembered place made fit for the screens there are now (a projector unplugged, a smaller
// room screen): no smaller than `smallest`, no larger than the largest screen, and centred
// when its title bar would not be on any screen.
WindowPlace FitToScreens(WindowPlace place, const std::vector<ScreenArea>& screens,
                         WindowSize smallest = kSmallestWindow);

}  // namespace qm
