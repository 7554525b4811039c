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
using Entries = runtime::KeyedLocks::Entries;

namespace {

bool acquired_soon(const runtime::KeyedLocks& locks, const std::string& key) {
    return acquired_within([&](const runtime::StopToken& stop) { return locks.lock(key, stop).has_value(); },
                           100ms);
}

}  // namespace

TEST(KeyedLocks, SameKeySerialisesWhileEntriesComeAndGo) {
    // With reclaiming on, entries are dropped and made again all the time; a
    // waiter must never end up on a different lock than the holder.
    for (const auto entries : {Entries::reclaimed_when_unused, Entries::kept_forever}) {
        runtime::Runtime tasks;
        const runtime::KeyedLocks locks(entries);
        constexpr int workers = 4;
        std::atomic<int> inside = 0;
        std::atomic<int> overlaps = 0;
        std::latch go(workers);
        for (int w = 0; w < workers; ++w) {
            ASSERT_TRUE(tasks.spawn([&](const runtime::StopToken&) {
                go.arrive_and_wait();
                for (int r = 0; r < 2000; ++r) {
                    auto guard = locks.lock("token-a");
                    if (inside.fetch_add(1) != 0) ++overlaps;
                    std::this_thread::yield();
                    inside.fetch_sub(1);
                }
            }));
        }
        EXPECT_EQ(tasks.shutdown(60s), 0u);
        EXPECT_EQ(overlaps, 0);
    }
}

TEST(KeyedLocks, DifferentKeysDoNotWaitForEachOther) {
    const runtime::KeyedLocks locks;
    auto a = locks.lock("a");
    EXPECT_TRUE(acquired_soon(locks, "b"));
    EXPECT_FALSE(acquired_soon(locks, "a"));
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
