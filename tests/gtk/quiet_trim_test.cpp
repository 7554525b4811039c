#include "desktop/gtk/quiet_trim.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace desktop::gtk {
namespace {

// Runs the default main loop for `duration`.
void run_for(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
}

TEST(QuietTrim, TrimsOnceAfterEachBurst) {
    int trims = 0;
    QuietTrim trim(50, [&] { ++trims; });

    // A burst of requests, each closer together than the quiet period.
    for (int request = 0; request < 5; ++request) {
        trim.touch();
        run_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(trims, 0) << "trimmed while the requests still came";
    run_for(std::chrono::milliseconds(150));
    EXPECT_EQ(trims, 1);

    // Nothing more: no more trims; a later burst gets its own.
    run_for(std::chrono::milliseconds(150));
    EXPECT_EQ(trims, 1);
    trim.touch();
    run_for(std::chrono::milliseconds(150));
    EXPECT_EQ(trims, 2);
}

TEST(QuietTrim, APendingTrimDiesWithItsOwner) {
    int trims = 0;
    {
        QuietTrim trim(20, [&] { ++trims; });
        trim.touch();
    }
    run_for(std::chrono::milliseconds(80));
    EXPECT_EQ(trims, 0);
}

}  // namespace
}  // namespace desktop::gtk
