/*
 * Tests how work from other threads reaches the thread that runs GLib's default context. The test
 * body plays the main thread: it makes the MainThread, starts a caller with std::async and turns
 * the context itself where queued work should run. Covered are a turning loop, a call made on the
 * main thread and a close while a caller waits.
 */
#include "desktop/gtk/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace desktop::gtk {
namespace {

// Iterates the default context, as the main loop would, until `done`.
template <class F>
bool iterate_until(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // FALSE keeps the iteration from blocking, so `done` and the deadline are looked at again
        // even when no source is ready.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(MainThread, RunsCallsOfOtherThreadsOnTheLoopInOrder) {
    MainThread main;
    EXPECT_TRUE(main.is_current());

    // Both lambdas that write to it run on the main thread, so it needs no lock.
    std::vector<int> order;
    auto answer = std::async(std::launch::async, [&] {
        EXPECT_FALSE(main.is_current());
        main.post([&] { order.push_back(1); });
        return main.call<std::thread::id>([&]() -> Result<std::thread::id> {
            order.push_back(2);
            return std::this_thread::get_id();
        });
    });
    // The future is polled because this thread has to run the call: waiting in get() here would
    // leave both threads stuck.
    ASSERT_TRUE(iterate_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto ran_on = answer.get();
    ASSERT_TRUE(ran_on.has_value());
    EXPECT_EQ(*ran_on, std::this_thread::get_id());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(MainThread, CallsOnTheMainThreadRunAtOnce) {
    MainThread main;
    bool ran = false;
    // Nothing turns the context in this test, so a call that was queued here would wait for its
    // own thread.
    auto result = main.call<void>([&]() -> Result<void> {
        ran = true;
        return fail("no");
    });
    EXPECT_TRUE(ran);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "no");
}

TEST(MainThread, ClosingReleasesCallersThatWait) {
    MainThread main;
    std::atomic<bool> ran = false;
    auto waiting = std::async(std::launch::async, [&] {
        return main.call<void>([&]() -> Result<void> {
            ran = true;
            return {};
        });
    });
    // The loop never runs the call: it has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    main.close();
    const auto result = waiting.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The app is shutting down.");

    // Here too no loop turns, so the call has to be refused at once for get() to return.
    auto later = std::async(std::launch::async, [&] { return main.call<void>([] { return Result<void>{}; }); }).get();
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error(), "The app is shutting down.");

    // What was queued before the end does not run afterwards either.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(ran.load());
}

}  // namespace
}  // namespace desktop::gtk
