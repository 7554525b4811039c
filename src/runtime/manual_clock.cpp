/*
 * Keeps time as one atomic tick count, which advance adds to and now reads.
 */
#include "runtime/manual_clock.hpp"

namespace runtime {

ManualClock::time_point ManualClock::now() const { return time_point{duration{ticks_.load()}}; }

void ManualClock::advance(duration step) { ticks_.fetch_add(step.count()); }

}  // namespace runtime
