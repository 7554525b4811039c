/*
 * Answers now from the standard library's steady clock, which never goes backwards.
 */
#include "runtime/monotonic_clock.hpp"

namespace runtime {

SteadyClock::time_point SteadyClock::now() const { return std::chrono::steady_clock::now(); }

}  // namespace runtime
