// How a real-time loop spends its time. While anything happens it runs device frames of 1/60 s;
// when the screen and the input have been still for a while it wakes only every kIdleWake (or
// at once for an event) and then runs the frames it skipped, still in 1/60 s steps. Timed calls
// and waits therefore fall due at the same clock times as at the full rate; only their showing
// can lag, by at most kIdleWake. The window, the script runner's waits, the headless class game
// and the game list of the command-line tool all run on it. The clock is passed in.
#pragma once

#include <cstdint>

namespace qm {

class FramePacer {
  public:
    static constexpr double kFrame = 1.0 / 60;
    // After the last input or change on screen the full rate holds this long, which covers the
    // game's 1 s and 2 s steps after a click or a change; a countdown changes the screen every
    // second and so keeps it.
    static constexpr double kLively = 2.5;
    static constexpr double kIdleWake = 0.1;
    // A longer stall (a suspended machine, a debugger) is dropped rather than replayed.
    static constexpr double kMaxCatchUp = 0.25;

    // Stretched (the window): the frames due share the time elapsed, each 2/3 to 3/2 of a
    // frame, so the device's clock is the wall clock. Fixed (headless runs): every frame is
    // exactly the device's own frame and the rest waits for the next call, so that a seeded run
    // sees the same clock times in every frame whatever the wall clock did.
    enum class Framing { Stretched, Fixed };

    // `speed`: device seconds per wall second (a fast-forwarded headless run); a stall is still
    // cut at kMaxCatchUp of the wall's.
    explicit FramePacer(double now, double speed = 1, Framing framing = Framing::Stretched)
        : last_(now), speed_(speed), fixed_(framing == Framing::Fixed) {}

    // Seconds to wait for an event before frames are due again.
    double WaitSeconds(double now, bool lively) const;
    // Fixed: seconds to wait until the frame that reaches `deviceSeconds` more of the device's
    // clock is due (one frame at least).
    double WaitForDeviceSeconds(double now, double deviceSeconds) const;
    // A wait of this many seconds is planned, not a stall: the next Due replays it in full.
    void Expect(double waitSeconds) { expected_ = waitSeconds; }

    struct Steps {
        int count = 0;       // 0 while no frame is due
        int64_t micros = 0;  // the length of each
    };
    // The frames due at `now`, which count as run from here on.
    Steps Due(double now);

    // The steady wall clock in seconds, for loops that have no clock of their own.
    static double WallSeconds();

  private:
    double last_;  // the wall time that the device's clock has reached
    double speed_;
    bool fixed_;
    double owed_ = 0;  // Fixed: device seconds due and not yet run
    double expected_ = 0;
};

}  // namespace qm
