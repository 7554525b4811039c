#pragma once

#include "runtime/monotonic_clock.hpp"

#include <atomic>

namespace runtime {

// A clock for tests: it stands still until told to move. Safe to read and
// advance from several threads.
class ManualClock final : public MonotonicClock {
public:
    explicit ManualClock(time_point start = time_point{}) : ticks_(start.time_since_epoch().count()) {}

    time_point now() const override;
    // A monotonic clock never goes back: `step` must not be negative.
    void advance(duration step);

private:
    std::atomic<duration::rep> ticks_;
};

}  // namespace runtime
