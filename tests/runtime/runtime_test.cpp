/*
 * Checks the life of background tasks: starting them, stopping them through their token, refusing
 * new ones and counting those that outlast the grace period. Tasks announce through a latch that
 * they are running before the test calls shutdown, so the outcome does not depend on how fast
 * threads start. Where only a count can be watched, the test polls with eventually.
 */
#include "runtime/runtime.hpp"
#include "runtime/sleep.hpp"
#include "test_waits.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iterator>
#include <latch>
#include <memory>
#include <semaphore>

using namespace std::chrono_literals;
using runtime_tests::eventually;

namespace {

// Linux lists each thread of the process as one entry in this directory, so the number of entries
// is the number of threads.
std::size_t threads_in_process() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

}  // namespace

TEST(Runtime, ShutdownWakesSleepingTasksAndJoinsThem) {
    runtime::Runtime tasks;
    constexpr int count = 3;
    std::latch asleep(count);
    std::atomic<int> woke_early = 0;
    std::atomic<int> ended = 0;
    // Each task copies this pointer into its captures. The count falls back to 1 only when every
    // copy of those captures has been destroyed.
    auto witness = std::make_shared<int>(0);

    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(tasks.spawn([&, witness](const runtime::StopToken& stop) {
            asleep.count_down();
            if (!runtime::sleep_for(stop, 60s)) ++woke_early;
            ++ended;
        }));
    }
    // Without this wait, shutdown could begin before a task had reached its sleep, and the live
    // count below would be less certain.
    asleep.wait();
    EXPECT_EQ(tasks.live_tasks(), 3u);

    EXPECT_EQ(tasks.shutdown(30s), 0u);
    EXPECT_EQ(woke_early, count);
    EXPECT_EQ(ended, count);
    EXPECT_EQ(tasks.live_tasks(), 0u);
    // What the tasks captured is gone once shutdown returns.
    EXPECT_EQ(witness.use_count(), 1);
}

TEST(Runtime, RefusesTasksOnceShutdownBegan) {
    runtime::Runtime tasks;
    // A copy shares the state of the original: shutting down tasks must also close this one.
    const runtime::Runtime copy = tasks;
    std::atomic<bool> ran = false;
    std::atomic<bool> inner_refused = false;

    // A task that tries to start another after stop was requested.
    std::latch started(1);
    ASSERT_TRUE(tasks.spawn([&, copy](const runtime::StopToken& stop) {
        started.count_down();
        // Used as a wait for the stop request, so the spawn below happens while shutdown is
        // already under way.
        runtime::sleep_for(stop, 60s);
        inner_refused = !copy.spawn([&](const runtime::StopToken&) { ran = true; });
    }));
    started.wait();
    EXPECT_EQ(tasks.shutdown(30s), 0u);

    auto refused = copy.spawn([&](const runtime::StopToken&) { ran = true; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The application is shutting down.");
    EXPECT_TRUE(inner_refused);
    EXPECT_FALSE(ran);
    EXPECT_EQ(tasks.live_tasks(), 0u);
}

TEST(Runtime, TasksStillRunningAfterTheGraceAreLeftAndCounted) {
    runtime::Runtime tasks;
    // Shared, so the detached task never touches this test's stack.
    auto release = std::make_shared<std::binary_semaphore>(0);
    auto started = std::make_shared<std::latch>(1);
    ASSERT_TRUE(tasks.spawn([release, started](const runtime::StopToken&) {
        started->count_down();
        release->acquire();  // ignores the stop token
    }));
    started->wait();

    // The task cannot end yet, so shutdown must give up after 20 ms and report one task left
    // instead of blocking.
    EXPECT_EQ(tasks.shutdown(20ms), 1u);
    EXPECT_EQ(tasks.live_tasks(), 1u);

    // Lets the leftover task finish, so that its thread does not linger into later tests.
    release->release();
    EXPECT_TRUE(eventually([&] { return tasks.live_tasks() == 0; }));
}

TEST(Runtime, ManyShortTasksLeaveNoThreadsBehind) {
    // Taken before the Runtime exists and compared while it is still alive, so a helper thread
    // kept by the Runtime would fail the test too.
    const std::size_t threads_before = threads_in_process();
    runtime::Runtime tasks;
    constexpr int count = 2000;
    std::atomic<int> done = 0;
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(tasks.spawn([&](const runtime::StopToken&) { ++done; }));
    }

    // The counter rises inside the task body, before the task is struck off the live count, so
    // both conditions are needed.
    EXPECT_TRUE(eventually([&] { return done == count && tasks.live_tasks() == 0; }));
    // Two thousand threads end slowly on a loaded machine under the sanitizers.
    EXPECT_TRUE(eventually([&] { return threads_in_process() == threads_before; }, 180s))
        << threads_in_process() << " threads, " << threads_before << " before";
    EXPECT_EQ(tasks.shutdown(30s), 0u);
}
