/*
 * Checks that an interruptible sleep returns true when its full length passed and false when a
 * stop cut it short or came before it.
 */
#include "runtime/sleep.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(SleepFor, StopEndsALongSleepAtOnce) {
    std::stop_source stop;
    std::atomic<bool> entered = false;
    // Starts as true so that the check fails unless the sleep reports the stop. A plain bool is
    // enough because it is read only after the join.
    bool slept_fully = true;
    const auto started = std::chrono::steady_clock::now();
    std::thread sleeper([&] {
        entered = true;
        slept_fully = runtime::sleep_for(stop.get_token(), 60s);
    });
    while (!entered) std::this_thread::yield();
    // The flag is set just before the sleep begins, so the stop may arrive shortly before it or
    // during it; both must end it early.
    stop.request_stop();
    sleeper.join();

    EXPECT_FALSE(slept_fully);
    // Loose on purpose: only a sleep that ignored the stop takes anywhere near 60 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST(SleepFor, ReportsWhetherTheWholeLengthPassed) {
    std::stop_source stopped;
    stopped.request_stop();
    // Has to stay in scope: once its last source is gone, a token that was never stopped can no
    // longer be stopped, and the case would test something else.
    std::stop_source running;
    struct Case { const char* name; std::stop_token token; std::chrono::steady_clock::duration length; bool want; };
    for (const auto& c : std::vector<Case>{
             {"stopped before it began", stopped.get_token(), 60s, false},
             {"short sleep, stop possible", running.get_token(), 5ms, true},
             {"token that can never stop", std::stop_token{}, 5ms, true},
             {"zero length", running.get_token(), 0ms, true},
         }) {
        EXPECT_EQ(runtime::sleep_for(c.token, c.length), c.want) << c.name;
    }
}
