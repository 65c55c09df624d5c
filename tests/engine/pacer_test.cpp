#include "engine/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace qm {
namespace {

class Owner : public Component {
    QM_COMPONENT(Owner, Component)
  public:
    static void BindMethods(MethodTable&) {}
};

// A real-time loop on a simulated wall clock: it waits as the pacer says (in whole
// milliseconds, as SDL does) and runs the frames that are due.
struct Loop {
    explicit Loop(double speed = 1, FramePacer::Framing framing = FramePacer::Framing::Stretched)
        : pacer(0, speed, framing) {}
    Device d;
    FramePacer pacer;
    double now = 0;
    int wakeups = 0;
    int64_t longestFrame = 0;
    void RunFor(double seconds, bool lively) {
        double end = now + seconds;
        while (now < end) {
            now += std::ceil(pacer.WaitSeconds(now, lively) * 1000) / 1000;
            ++wakeups;
            FramePacer::Steps due = pacer.Due(now);
            for (int i = 0; i < due.count; ++i) d.Frame(due.micros);
            if (due.count > 0) longestFrame = std::max(longestFrame, due.micros);
        }
    }
};

TEST(FramePacer, WakesAtTheFullRateWhileLivelyAndTenTimesASecondWhenStill) {
    for (bool lively : {true, false}) {
        Loop l;
        l.RunFor(10, lively);
        int expected = lively ? 600 : 100;
        EXPECT_NEAR(l.wakeups, expected, expected / 50) << (lively ? "lively" : "still");
        EXPECT_NEAR(l.d.Time(), 10, 0.1) << "the device's clock keeps up with the wall clock";
    }
}

TEST(FramePacer, TimedCallsFallDueAtTheirClockTimeWhileTheWindowIsStill) {
    Loop l;
    auto& owner = l.d.CreateObject("Owner").AddComponent<Owner>();
    std::vector<double> fired;
    // A chain of waits as the quiz turn makes them: each one timed from the last.
    std::function<void()> step = [&] {
        fired.push_back(l.d.Time());
        if (fired.size() < 5) l.d.After(owner, 2.0, step);
    };
    l.d.After(owner, 1.0, step);
    l.RunFor(12, false);
    ASSERT_EQ(fired.size(), 5u);
    for (size_t i = 0; i < fired.size(); ++i)
        EXPECT_NEAR(fired[i], 1.0 + 2.0 * i, 1.0 / 60 + 1e-3)
            << "call " << i << ", as at 60 frames a second";
}

TEST(FramePacer, RunsTheSkippedFramesInSteps) {
    struct Case {
        double gap;
        int count;
    } cases[] = {{0.005, 0}, {1.0 / 60, 1}, {0.018, 1}, {0.03, 2},
                 {0.1, 6},   {0.25, 15},    {5.0, 15}};  // a long stall is dropped
    for (const Case& c : cases) {
        FramePacer p(10);
        FramePacer::Steps s = p.Due(10 + c.gap);
        EXPECT_EQ(s.count, c.count) << c.gap;
        if (c.count > 0) {
            EXPECT_LE(s.micros, 16667 * 3 / 2) << c.gap;
        }
    }
}

// The headless class game and the script's waits may run the device's clock faster than the
// wall's, on frames of a fixed length; a stall is still cut at a quarter second of wall time.
TEST(FramePacer, AFastForwardedLoopKeepsItsFramesAndCutsAStall) {
    using Framing = FramePacer::Framing;
    for (Framing framing : {Framing::Stretched, Framing::Fixed}) {
        const bool fixed = framing == Framing::Fixed;
        for (double speed : {1.0, 4.0, 20.0}) {
            SCOPED_TRACE(std::string(fixed ? "fixed" : "stretched") + " x" + std::to_string(speed));
            Loop l(speed, framing);
            l.RunFor(2, true);
            EXPECT_NEAR(l.d.Time(), 2 * speed, 0.02 * speed);
            if (fixed)
                EXPECT_EQ(l.longestFrame, Device::kFrameMicros);
            else
                EXPECT_LE(l.longestFrame, Device::kFrameMicros * 3 / 2);

            FramePacer p(10, speed, framing);
            const double stall = 0.25e6 * speed / static_cast<double>(Device::kFrameMicros);
            EXPECT_EQ(p.Due(10 + 5).count,
                      fixed ? static_cast<int>(stall) : static_cast<int>(std::lround(stall)));
        }
    }
}

}  // namespace
}  // namespace qm
