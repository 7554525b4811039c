#include "desktop/gtk/quiet_trim.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace desktop::gtk {
namespace {

using namespace std::chrono_literals;

// On the clock GLib's timeouts follow, in microseconds.
using Instant = gint64;

// Runs the default main loop until `done`; `limit` only ends a hang.
bool iterate_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
    const Instant deadline = g_get_monotonic_time() + limit.count() * 1000;
    while (!done()) {
        if (g_get_monotonic_time() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void run_for(std::chrono::milliseconds duration) {
    const Instant end = g_get_monotonic_time() + duration.count() * 1000;
    iterate_until([&] { return g_get_monotonic_time() >= end; });
}

// A loaded machine may stretch any pause, so nothing here says how soon a
// trim comes: only that it never comes within the quiet period of a touch,
// and that each burst gets exactly one once it is over.
TEST(QuietTrim, TrimsOnceAfterEachBurstNeverWithinTheQuietPeriod) {
    constexpr auto quiet = 50ms;
    std::vector<Instant> touches;
    std::vector<Instant> trims;
    QuietTrim trim(static_cast<guint>(quiet.count()), [&] { trims.push_back(g_get_monotonic_time()); });
    const auto trims_since = [&](Instant since) {
        return std::ranges::count_if(trims, [&](Instant at) { return at >= since; });
    };

    // A burst of requests each closer together than the quiet period, then a lone one.
    for (const int requests : {5, 1}) {
        SCOPED_TRACE(std::to_string(requests) + " requests");
        for (int request = 0; request < requests; ++request) {
            if (request > 0) run_for(quiet / 5);
            touches.push_back(g_get_monotonic_time());
            trim.touch();
        }
        const Instant last = touches.back();
        ASSERT_TRUE(iterate_until([&] { return trims_since(last) > 0; })) << "no trim after the burst";
        // Nothing more comes of this burst.
        run_for(quiet * 3);
        EXPECT_EQ(trims_since(last), 1);
    }

    // Each trim (one while the requests still came only where the machine
    // stalled between two of them) is a quiet period after the touch before it.
    for (const Instant at : trims) {
        const auto before = std::ranges::find_if(touches.rbegin(), touches.rend(), [&](Instant t) { return t <= at; });
        ASSERT_NE(before, touches.rend());
        EXPECT_GE(at - *before, quiet.count() * 1000) << "trimmed while the requests still came";
    }
}

TEST(QuietTrim, APendingTrimDiesWithItsOwner) {
    int trims = 0;
    {
        QuietTrim trim(20, [&] { ++trims; });
        trim.touch();
    }
    run_for(80ms);
    EXPECT_EQ(trims, 0);
}

}  // namespace
}  // namespace desktop::gtk
