#include "app/pacer.h"

#include <algorithm>
#include <cmath>

namespace qm {

double FramePacer::WaitSeconds(double now, bool lively) const {
    return std::max(0.0, last_ + (lively ? kFrame : kIdleWake) - now);
}

FramePacer::Steps FramePacer::Due(double now) {
    // A hair under a frame counts as one, so that a wait rounded to milliseconds lands on it.
    if (now - last_ < kFrame * 0.999) return {};
    double elapsed = std::min(now - last_, kMaxCatchUp);
    // Frames of 2/3 to 3/2 of the usual length: a wait that overshoots a little gives one.
    int count = std::max(1, static_cast<int>(std::lround(elapsed / kFrame)));
    last_ = now;
    return {count, std::llround(elapsed / count * 1e6)};
}

}  // namespace qm
