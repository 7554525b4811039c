#include "runtime/mutex.hpp"
#include "runtime/runtime.hpp"
#include "test_waits.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using runtime_tests::acquired_within;
using runtime_tests::keeps_counting_to;

namespace {

// For a lock that must be held elsewhere: a broken one is taken at once.
bool acquired_soon(runtime::Mutex& mutex) {
    return acquired_within([&](const runtime::StopToken& stop) { return mutex.lock(stop).has_value(); }, 100ms);
}

// For a lock that must be free: however late a loaded machine runs the attempt.
bool acquired_eventually(runtime::Mutex& mutex) {
    return acquired_within([&](const runtime::StopToken& stop) { return mutex.lock(stop).has_value(); }, 30s);
}

}  // namespace

TEST(Mutex, SerialisesTasks) {
    runtime::Runtime tasks;
    runtime::Mutex mutex;
    constexpr int workers = 4;
    constexpr int rounds = 2000;
    std::atomic<int> inside = 0;
    std::atomic<int> overlaps = 0;
    std::atomic<int> rounds_done = 0;
    std::latch go(workers);

    for (int w = 0; w < workers; ++w) {
        ASSERT_TRUE(tasks.spawn([&, w](const runtime::StopToken&) {
            go.arrive_and_wait();
            for (int r = 0; r < rounds; ++r) {
                // Alternate both ways of locking; they must exclude each other.
                std::optional<runtime::Mutex::Guard> guard;
                if ((w + r) % 2 == 0) {
                    guard.emplace(mutex.lock());
                } else {
                    std::stop_source never;
                    guard = mutex.lock(never.get_token());
                }
                if (inside.fetch_add(1) != 0) ++overlaps;
                std::this_thread::yield();
                inside.fetch_sub(1);
                ++rounds_done;
            }
        }));
    }
    // Each round yields while it holds the lock, so a loaded machine takes a
    // time slice per round: only rounds that stop coming mean a stuck lock.
    EXPECT_TRUE(keeps_counting_to(rounds_done, workers * rounds))
        << rounds_done << " of " << workers * rounds << " rounds ended";
    EXPECT_EQ(tasks.shutdown(60s), 0u);
    EXPECT_EQ(overlaps, 0);
}

TEST(Mutex, SecondTaskWaitsUntilTheFirstReleases) {
    runtime::Runtime tasks;
    runtime::Mutex mutex;
    std::atomic<int> step = 0;
    std::atomic<int> first_done_at = -1;
    std::atomic<int> second_in_at = -1;
    std::latch first_holds(1);
    std::latch second_trying(1);

    ASSERT_TRUE(tasks.spawn([&](const runtime::StopToken&) {
        auto guard = mutex.lock();
        first_holds.count_down();
        second_trying.wait();
        // Give a broken lock every chance to let the second task in.
        std::this_thread::sleep_for(20ms);
        first_done_at = step++;
    }));
    ASSERT_TRUE(tasks.spawn([&](const runtime::StopToken&) {
        first_holds.wait();
        second_trying.count_down();
        auto guard = mutex.lock();
        second_in_at = step++;
    }));
    EXPECT_EQ(tasks.shutdown(60s), 0u);
    EXPECT_EQ(first_done_at, 0);
    EXPECT_EQ(second_in_at, 1);
}

TEST(Mutex, ShutdownAbandonsALockWait) {
    runtime::Runtime tasks;
    runtime::Mutex mutex;
    auto held = mutex.lock();
    std::latch waiting(1);
    std::atomic<bool> got_it = true;
    ASSERT_TRUE(tasks.spawn([&](const runtime::StopToken& stop) {
        waiting.count_down();
        got_it = mutex.lock(stop).has_value();
    }));
    waiting.wait();

    EXPECT_EQ(tasks.shutdown(30s), 0u);
    EXPECT_FALSE(got_it);
    // The abandoned wait took nothing: the holder still holds.
    EXPECT_FALSE(acquired_soon(mutex));
}

TEST(Mutex, StoppedTokenTakesNothingEvenWhenFree) {
    runtime::Mutex mutex;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(mutex.lock(stop.get_token()).has_value());
    auto guard = mutex.lock();  // would hang had the refused call taken it
}

TEST(Mutex, GuardsReleaseExactlyOnceWhenMoved) {
    runtime::Mutex first;
    runtime::Mutex second;

    std::optional<runtime::Mutex::Guard> moved_from(first.lock());
    auto holder = std::move(*moved_from);
    moved_from.reset();
    EXPECT_FALSE(acquired_soon(first)) << "a moved-from guard released the lock";

    holder = second.lock();  // assigning releases what the guard held before
    EXPECT_TRUE(acquired_eventually(first));
    EXPECT_FALSE(acquired_soon(second));

    // A guard handed to another thread releases there.
    std::thread([g = std::move(holder)] {}).join();
    EXPECT_TRUE(acquired_eventually(second));
}
