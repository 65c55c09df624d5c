// The SDL2 desktop frontend: a resizable window that draws the device's object tree and feeds
// the pointer, the keyboard and wall-clock frames into it. It is thin on purpose: all behaviour
// lives in components, so nothing here decides anything about the game.
#pragma once

#include <optional>
#include <string>

#include "engine/engine.h"
#include "platform/layout.h"

namespace qm {

// The one line shown where there is no display to open a window on.
inline constexpr const char* kNoDisplay =
    "quillmark: no display to open the window on; without a window, run \"quillmark --headless "
    "--script FILE\" or \"quillmark host --headless --game NAME --player NAME\"";

// Starts SDL's video on a real display: "" when there is one, else why not (kNoDisplay when there
// is none at all). SDL would otherwise fall back to drawing off screen and run on unseen. SDL's
// own log and what the display's libraries print go to the log file from here on.
std::string OpenDisplay();

// Opens the window titled "Quillmark" (size in window points; the canvas is scaled from the
// reference resolution 1280x800) and runs until it is closed or the platform is asked to quit;
// returns 0 then. Without `size` it opens where it was when it last closed (size, position,
// maximised, full screen: the setting "window"), and remembers that again at the end; F11
// toggles full screen. With a script file it plays the script instead, at `size` or 1280x800,
// drawing every frame and writing its screenshots as PNG, and returns the script's status;
// `scriptSpeed` is the clock of its wait-until, times the wall clock's.
// $QUILLMARK_FRAME_STATS=1 prints the time to the first frame and the frame counts on stderr.
int RunWindow(Device& d, const std::string& scriptFile, std::optional<WindowSize> size = {},
              double scriptSpeed = 1);

}  // namespace qm
