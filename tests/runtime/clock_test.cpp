/*
 * Checks that a hand-driven clock stands still between calls to advance, adds up the steps, and
 * shows them through a reference to its base class.
 */
#include "runtime/manual_clock.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ManualClock, MovesOnlyWhenAdvanced) {
    const auto start = runtime::MonotonicClock::time_point{} + 1000s;
    runtime::ManualClock clock(start);
    const runtime::MonotonicClock& seen = clock;

    EXPECT_EQ(seen.now(), start);
    EXPECT_EQ(seen.now(), start);
    clock.advance(300s);
    EXPECT_EQ(seen.now(), start + 300s);
    clock.advance(1ms);
    clock.advance(0s);
    EXPECT_EQ(seen.now(), start + 300s + 1ms);
}
