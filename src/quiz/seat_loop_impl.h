// Private to the quiz layer: what a SeatLoop holds, for the seats it makes.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "net/network.h"
#include "quiz/student_seat.h"

namespace qm {

struct SeatLoop::Impl {
    explicit Impl(Options o) : options(o) {}
    Options options;
    net::SharedLoop net;
    std::vector<std::unique_ptr<StudentSeat>> seats;
    std::vector<StudentSeat*> leaving;  // removed in this step, destroyed at its end
    bool stepping = false;
    std::mutex mu;  // guards what other threads reach: the posted work and the stop flag
    std::deque<std::function<void()>> posted;
    bool stopped = false;
};

}  // namespace qm
