// The SDL2 desktop frontend: a resizable window that draws the device's object tree and feeds
// the pointer, the keyboard and wall-clock frames into it. It is thin on purpose: all behaviour
// lives in components, so nothing here decides anything about the game.
#pragma once

#include <string>

#include "app/layout.h"
#include "engine/engine.h"

namespace qm {

// Opens the window titled "Quillmark" (size in window points; the canvas is scaled from the
// reference resolution 1280x800) and runs until it is closed or the platform is asked to quit;
// returns 0 then. With a script file it plays the script instead, drawing every frame and
// writing its screenshots as PNG, and returns the script's status; `scriptSpeed` is the clock
// of its wait-until, times the wall clock's.
// $QUILLMARK_FRAME_STATS=1 prints the time to the first frame and the frame counts on stderr.
int RunWindow(Device& d, const std::string& scriptFile, WindowSize size = {},
              double scriptSpeed = 1);

}  // namespace qm
