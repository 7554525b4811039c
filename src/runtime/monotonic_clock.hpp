#pragma once

#include <chrono>

namespace runtime {

// The source of monotonic instants (freshness, back-off, cache ages), so code
// that measures them can be tested without waiting.
class MonotonicClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    virtual ~MonotonicClock() = default;
    virtual time_point now() const = 0;
};

// The process's steady clock.
class SteadyClock final : public MonotonicClock {
public:
    time_point now() const override;
};

}  // namespace runtime
