#include "engine/pacer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/device.h"

namespace qm {

namespace {
constexpr double kFixedFrame = static_cast<double>(Device::kFrameMicros) / 1e6;
}  // namespace

double FramePacer::WaitSeconds(double now, bool lively) const {
    if (!lively) return std::max(0.0, last_ + kIdleWake - now);
    if (fixed_) return std::max(0.0, last_ + (kFixedFrame - owed_) / speed_ - now);
    return std::max(0.0, last_ + kFrame / speed_ - now);
}

double FramePacer::WaitForDeviceSeconds(double now, double deviceSeconds) const {
    const double frames = std::max(1.0, std::ceil(deviceSeconds / kFixedFrame - 1e-9));
    return std::max(0.0, last_ + (frames * kFixedFrame - owed_) / speed_ - now);
}

FramePacer::Steps FramePacer::Due(double now) {
    if (fixed_) {
        const double catchUp = (expected_ + kMaxCatchUp) * speed_;
        expected_ = 0;
        owed_ = std::min(owed_ + (now - last_) * speed_, std::max(kFixedFrame, catchUp));
        last_ = now;
        int count = 0;
        while (owed_ >= kFixedFrame) {
            owed_ -= kFixedFrame;
            ++count;
        }
        return {count, Device::kFrameMicros};
    }
    // A hair under a frame counts as one, so that a wait rounded to milliseconds lands on it.
    if ((now - last_) * speed_ < kFrame * 0.999) return {};
    double elapsed = std::min(now - last_, kMaxCatchUp) * speed_;
    // Frames of 2/3 to 3/2 of the usual length: a wait that overshoots a little gives one.
    int count = std::max(1, static_cast<int>(std::lround(elapsed / kFrame)));
    last_ = now;
    return {count, std::llround(elapsed / count * 1e6)};
}

double FramePacer::WallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace qm
