#include <algorithm>
#include <chrono>
#include <utility>

#include "quiz/seat_loop_impl.h"
#include "quiz/student_seat.h"

namespace qm {

namespace {

// Work posted and not yet run beyond this means the loop has stalled; later posts are refused.
constexpr size_t kMostPosted = 65536;
// Connections read in one step at most: what a crowd's joins bring every seat at once waits in
// the sockets instead of as decoded events, and the seats take it a step at a time.
constexpr size_t kMostReads = 64;

int64_t WallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SeatLoop::SeatLoop() : SeatLoop(Options{}) {}

SeatLoop::SeatLoop(Options options) : impl_(std::make_unique<Impl>(options)) {}

SeatLoop::~SeatLoop() {
    {
        std::lock_guard lock(impl_->mu);
        impl_->stopped = true;
        impl_->posted.clear();
    }
    impl_->seats.clear();  // before the shared loop their connections run on
}

StudentSeat& SeatLoop::Add(uint32_t seed) {
    impl_->seats.push_back(std::unique_ptr<StudentSeat>(new StudentSeat(*this, seed)));
    return *impl_->seats.back();
}

void SeatLoop::Remove(StudentSeat& seat) {
    seat.onChanged = nullptr;
    seat.onWarning = nullptr;
    seat.Leave();
    if (impl_->stepping) {
        impl_->leaving.push_back(&seat);
        return;
    }
    std::erase_if(impl_->seats,
                  [&](const std::unique_ptr<StudentSeat>& s) { return s.get() == &seat; });
}

size_t SeatLoop::size() const {
    return impl_->seats.size() - impl_->leaving.size();
}

bool SeatLoop::Post(std::function<void()> work) {
    {
        std::lock_guard lock(impl_->mu);
        if (impl_->stopped || impl_->posted.size() >= kMostPosted) return false;
        impl_->posted.push_back(std::move(work));
    }
    impl_->net.Wake();
    return true;
}

void SeatLoop::Stop() {
    {
        std::lock_guard lock(impl_->mu);
        impl_->stopped = true;
    }
    impl_->net.Wake();
}

void SeatLoop::Run(const std::function<bool()>& done) {
    for (;;) {
        {
            std::lock_guard lock(impl_->mu);
            if (impl_->stopped) return;
        }
        RunOnce(0.25);
        if (done && done()) return;
    }
}

void SeatLoop::RunOnce(double maxWaitSeconds) {
    Impl& m = *impl_;
    int64_t now = WallMicros();
    int64_t due = now + static_cast<int64_t>(std::max(0.0, maxWaitSeconds) * 1e6);
    {
        std::lock_guard lock(m.mu);
        if (!m.posted.empty()) due = now;
    }
    for (const auto& seat : m.seats) due = std::min(due, seat->DueAtMicros());
    m.net.RunFor(static_cast<double>(std::max<int64_t>(0, due - now)) / 1e6, kMostReads);

    m.stepping = true;
    std::deque<std::function<void()>> work;
    {
        std::lock_guard lock(m.mu);
        work.swap(m.posted);
    }
    for (auto& w : work) w();
    now = WallMicros();
    // By index: a step's handlers may add seats, which wait for the next step.
    const size_t count = m.seats.size();
    for (size_t i = 0; i < count; ++i) {
        StudentSeat* seat = m.seats[i].get();
        if (!seat || seat->DueAtMicros() > now) continue;
        seat->Step(now);
        // A seat removed in its own step goes at once, with all it held (a class's results
        // reach every seat of a loop in the same step).
        if (auto it = std::find(m.leaving.begin(), m.leaving.end(), seat); it != m.leaving.end()) {
            m.leaving.erase(it);
            m.seats[i].reset();
        }
    }
    m.stepping = false;
    for (StudentSeat* s : m.leaving)
        for (auto& p : m.seats)
            if (p.get() == s) p.reset();
    m.leaving.clear();
    std::erase(m.seats, nullptr);
}

}  // namespace qm
