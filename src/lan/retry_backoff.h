#pragma once

#include <algorithm>

namespace qm {

// Waits between connection attempts after a failed one, doubling up to a cap, so that a host busy
// admitting a crowd is asked less and less often. Seconds of the device's clock.
class RetryBackoff {
  public:
    static constexpr double kFirstSeconds = 0.5, kLastSeconds = 8;

    double Peek() const { return next_; }
    double Take() {
        double wait = next_;
        next_ = std::min(next_ * 2, kLastSeconds);
        return wait;
    }
    void Reset() { next_ = kFirstSeconds; }

  private:
    double next_ = kFirstSeconds;
};

}  // namespace qm
