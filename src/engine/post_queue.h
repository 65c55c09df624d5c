// Work posted to a device's main thread from any other thread: the ad service's and the
// messaging client's events land here. A locked queue, bounded, drained at the start of a frame.
// Nothing else in a device may be touched from another thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace qm {

class PostQueue {
  public:
    // More than this many waiting items means the main thread has stalled; later posts are
    // dropped (and counted) rather than growing without end.
    static constexpr size_t kLimit = 4096;

    // Any thread. False when the queue is full or closed; the work is then dropped.
    bool Post(std::function<void()> work);
    // Main thread: runs what was posted before the call, in posting order. Work posted while it
    // runs waits for the next drain, so a handler that posts again cannot starve the frame.
    void Drain();
    // No further posts are taken; what waits is dropped. The device closes it when it dies.
    void Close();

    // The wake hook: called on the posting thread after every accepted post, so a device that
    // sleeps (an idle window, a headless run waiting for its next timed call) wakes for it.
    // Set it from the main thread; it must be cheap and safe on any thread.
    void SetWakeHook(std::function<void()> hook);

    size_t pending() const;
    size_t dropped() const;

  private:
    mutable std::mutex mu_;
    std::deque<std::function<void()>> items_;
    std::shared_ptr<const std::function<void()>> wake_;
    size_t dropped_ = 0;
    bool closed_ = false;
};

// How other threads reach a device: the queue outlives the device while a thread holds it.
using Poster = std::shared_ptr<PostQueue>;

}  // namespace qm
