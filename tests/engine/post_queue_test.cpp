// The posting queue and the log under several threads at once. This suite also runs in the
// ThreadSanitizer build.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/engine.h"

namespace qm {
namespace {

TEST(PostQueue, WorkFromThreadsRunsAtTheStartOfTheNextFrameInPostingOrder) {
    Device d;
    std::atomic<int> wakes{0};
    d.posted().SetWakeHook([&] { ++wakes; });
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::vector<int>> seen(kThreads);  // touched only on the main thread
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                ASSERT_TRUE(d.posted().Post([&, t, i] { seen[t].push_back(i); }));
                d.log().Info("thread " + std::to_string(t));
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(d.SecondsToNextTimedCall(), 0);  // a sleeping loop must not oversleep posted work
    EXPECT_EQ(seen[0].size(), 0u);             // nothing runs before a frame
    d.Frame();
    EXPECT_EQ(wakes.load(), kThreads * kEach);
    for (auto& s : seen) {
        ASSERT_EQ(s.size(), size_t{kEach});
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    }
    EXPECT_EQ(d.log().lines().size(), size_t{kThreads * kEach});
    EXPECT_EQ(d.posted().pending(), 0u);
}

TEST(PostQueue, WorkPostedWhileDrainingWaitsForTheNextFrame) {
    Device d;
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        d.posted().Post(again);
    };
    d.posted().Post(again);
    d.Frame();
    EXPECT_EQ(runs, 1);
    d.Frame();
    EXPECT_EQ(runs, 2);
}

TEST(PostQueue, IsBoundedAndClosedWithItsDevice) {
    Poster kept;
    int ran = 0;
    {
        Device d;
        kept = d.poster();
        for (size_t i = 0; i < PostQueue::kLimit; ++i) ASSERT_TRUE(kept->Post([&] { ++ran; }));
        EXPECT_FALSE(kept->Post([&] { ++ran; }));
        EXPECT_EQ(kept->dropped(), 1u);
        d.Frame();
        EXPECT_EQ(ran, static_cast<int>(PostQueue::kLimit));
        EXPECT_TRUE(kept->Post([&] { ++ran; }));
    }
    // The device is gone: a thread still holding its queue posts into nothing.
    EXPECT_FALSE(kept->Post([&] { ++ran; }));
    EXPECT_EQ(kept->pending(), 0u);
    EXPECT_EQ(ran, static_cast<int>(PostQueue::kLimit));
}

}  // namespace
}  // namespace qm
