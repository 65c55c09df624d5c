/*
 * Checks the two halves of a saved window placement: its text form, where ParseWindowPlace and
 * FormatWindowPlace must undo each other, and its adjustment by FitToScreens to the screens
 * present now. Both tests walk a table and compare whole WindowPlace values, so a case also fails
 * when a flag or coordinate it is not about changes.
 */
#include "platform/window_place.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(WindowPlace, ReadsBackWhatItWroteAndRefusesAnythingElse) {
    struct Case {
        const char* text;
        // With nullopt the text must be refused. An accepted text must also be exactly what
        // FormatWindowPlace writes, since the loop formats the place again.
        std::optional<WindowPlace> place;
    } cases[] = {
        {"1280x800", WindowPlace{}},
        {"900x600@-30,1200 fullscreen", WindowPlace{{900, 600}, true, -30, 1200, false, true}},
        {"1024x700@5,6 maximized fullscreen", WindowPlace{{1024, 700}, true, 5, 6, true, true}},
        {"", std::nullopt},
        {"1280x800@5", std::nullopt},
        {"1280x800@5,", std::nullopt},
        {"1280x800@a,b", std::nullopt},
        {"1280x800 tiny", std::nullopt},
        {"20x20", std::nullopt},  // below any window size the program takes
    };
    for (auto& c : cases) {
        EXPECT_EQ(ParseWindowPlace(c.text), c.place) << c.text;
        if (c.place) {
            EXPECT_EQ(FormatWindowPlace(*c.place), c.text);
        }
    }
}

TEST(WindowPlace, FitsTheScreensThereAreNow) {
    const std::vector<ScreenArea> laptop{{0, 0, 1366, 740}};
    // The projector starts at x 1366, where the laptop ends. A 1600 wide window at 1500 ends at
    // 3100, inside the projector's right edge of 3286.
    const std::vector<ScreenArea> withProjector{{0, 0, 1366, 740}, {1366, 0, 1920, 1080}};
    struct Case {
        const char* why;
        WindowPlace in;
        std::vector<ScreenArea> screens;
        // Without the projector 1600x900 is cut to 1366x740. Where a position is rejected only its
        // flag turns false; x and y keep their old numbers.
        WindowPlace out;
    } cases[] = {
        {"on the screen: kept", {{1000, 600}, true, 100, 50}, laptop, {{1000, 600}, true, 100, 50}},
        {"on the projector while it is there",
         {{1600, 900}, true, 1500, 60},
         withProjector,
         {{1600, 900}, true, 1500, 60}},
        {"the projector gone: smaller, centred",
         {{1600, 900}, true, 1500, 60},
         laptop,
         {{1366, 740}, false, 1500, 60}},
        {"title bar above the screen",
         {{800, 600}, true, 100, -40},
         laptop,
         {{800, 600}, false, 100, -40}},
        {"only a sliver on the screen",
         {{800, 600}, true, 1300, 100},
         laptop,
         {{800, 600}, false, 1300, 100}},
        {"below the smallest size", {{300, 200}, true, 10, 10}, laptop, {{640, 480}, true, 10, 10}},
        {"flags kept",
         {{800, 600}, true, 10, 10, true, true},
         laptop,
         {{800, 600}, true, 10, 10, true, true}},
        {"screens unknown: as it was",
         {{5000, 4000}, true, -9000, 0},
         {},
         {{5000, 4000}, true, -9000, 0}},
    };
    for (auto& c : cases) EXPECT_EQ(FitToScreens(c.in, c.screens), c.out) << c.why;
    // A screen smaller than the smallest size: the screen wins.
    EXPECT_EQ(FitToScreens({{1280, 800}}, {{0, 0, 600, 400}}).size.width, 600);
}

}  // namespace
}  // namespace qm
