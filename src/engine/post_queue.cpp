/*
 * Hands work from posting threads to the one that drains: Post appends under the mutex and calls
 * the wake hook after releasing it, while Drain swaps the whole queue out and runs it unlocked, so
 * work may itself post without deadlock.
 */
#include "engine/post_queue.h"

namespace qm {

bool PostQueue::Post(std::function<void()> work) {
    std::shared_ptr<const std::function<void()>> wake;
    {
        std::lock_guard lock(mu_);
        if (closed_ || items_.size() >= kLimit) {
            ++dropped_;
            return false;
        }
        items_.push_back(std::move(work));
        wake = wake_;
    }
    if (wake && *wake) (*wake)();
    return true;
}

void PostQueue::Drain() {
    std::deque<std::function<void()>> due;
    {
        std::lock_guard lock(mu_);
        due.swap(items_);
    }
    for (auto& work : due) work();
}

void PostQueue::Close() {
    std::deque<std::function<void()>> dropped;
    // Locked after `dropped` is declared, so the mutex is released before the discarded work and
    // its captures are destroyed.
    std::lock_guard lock(mu_);
    closed_ = true;
    dropped.swap(items_);
    wake_.reset();
}

void PostQueue::SetWakeHook(std::function<void()> hook) {
    auto shared = std::make_shared<const std::function<void()>>(std::move(hook));
    std::lock_guard lock(mu_);
    wake_ = std::move(shared);
}

size_t PostQueue::pending() const {
    std::lock_guard lock(mu_);
    return items_.size();
}

size_t PostQueue::dropped() const {
    std::lock_guard lock(mu_);
    return dropped_;
}

}  // namespace qm
