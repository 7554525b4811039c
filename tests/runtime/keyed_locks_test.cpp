#include "runtime/keyed_locks.hpp"
#include "runtime/runtime.hpp"
#include "test_waits.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using runtime_tests::acquired_within;
using runtime_tests::keeps_counting_to;
using Entries = runtime::KeyedLocks::Entries;

namespace {

bool acquired_within_limit(const runtime::KeyedLocks& locks, const std::string& key,
                           std::chrono::milliseconds patience) {
    return acquired_within([&](const runtime::StopToken& stop) { return locks.lock(key, stop).has_value(); },
                           patience);
}

}  // namespace

TEST(KeyedLocks, SameKeySerialisesWhileEntriesComeAndGo) {
    // With reclaiming on, entries are dropped and made again all the time; a
    // waiter must never end up on a different lock than the holder.
    for (const auto entries : {Entries::reclaimed_when_unused, Entries::kept_forever}) {
        runtime::Runtime tasks;
        const runtime::KeyedLocks locks(entries);
        constexpr int workers = 4;
        constexpr int rounds = 2000;
        std::atomic<int> inside = 0;
        std::atomic<int> rounds_done = 0;
        std::atomic<int> overlaps = 0;
        std::latch go(workers);
        for (int w = 0; w < workers; ++w) {
            ASSERT_TRUE(tasks.spawn([&](const runtime::StopToken&) {
                go.arrive_and_wait();
                for (int r = 0; r < rounds; ++r) {
                    auto guard = locks.lock("token-a");
                    if (inside.fetch_add(1) != 0) ++overlaps;
                    std::this_thread::yield();
                    inside.fetch_sub(1);
                    ++rounds_done;
                }
            }));
        }
        // A time slice per round on a loaded machine: only a stall means a stuck lock.
        EXPECT_TRUE(keeps_counting_to(rounds_done, workers * rounds))
            << rounds_done << " of " << workers * rounds << " rounds ended";
        EXPECT_EQ(tasks.shutdown(60s), 0u);
        EXPECT_EQ(overlaps, 0);
    }
}

TEST(KeyedLocks, DifferentKeysDoNotWaitForEachOther) {
    const runtime::KeyedLocks locks;
    auto a = locks.lock("a");
    // A free key is taken however late a loaded machine runs the attempt; a
    // broken lock would hand out the held one at once.
    EXPECT_TRUE(acquired_within_limit(locks, "b", 30s));
    EXPECT_FALSE(acquired_within_limit(locks, "a", 100ms));
}

TEST(KeyedLocks, AbandonedWaitLeavesTheHolderAlone) {
    const runtime::KeyedLocks locks;
    std::optional<runtime::KeyedLocks::Guard> held(locks.lock("a"));
    std::stop_source stop;
    std::latch waiting(1);
    std::optional<bool> got_it;
    std::thread waiter([&] {
        waiting.count_down();
        got_it = locks.lock("a", stop.get_token()).has_value();
    });
    waiting.wait();
    stop.request_stop();
    waiter.join();

    EXPECT_EQ(got_it, false);
    EXPECT_EQ(locks.size(), 1u);
    held.reset();
    EXPECT_EQ(locks.size(), 0u);
}

TEST(KeyedLocks, UnusedEntriesGoOnlyWhenReclaiming) {
    struct Case { Entries entries; std::size_t want_after_release; };
    for (const auto& c : std::vector<Case>{{Entries::reclaimed_when_unused, 0}, {Entries::kept_forever, 2}}) {
        const runtime::KeyedLocks locks(c.entries);
        {
            auto a = locks.lock("a");
            std::stop_source stopped;
            stopped.request_stop();
            EXPECT_FALSE(locks.lock("b", stopped.get_token()).has_value());
            EXPECT_EQ(locks.size(), c.entries == Entries::kept_forever ? 2u : 1u);
        }
        EXPECT_EQ(locks.size(), c.want_after_release);
    }
}

TEST(KeyedLocks, GuardOutlivesTheTable) {
    std::optional<runtime::KeyedLocks::Guard> guard;
    {
        const runtime::KeyedLocks locks;
        guard = locks.lock("a");
    }
    guard.reset();  // must not touch a freed table
}
