#pragma once

#include "runtime/stop_token.hpp"

#include <chrono>

namespace runtime {

// Sleeps for `length` unless stop is requested first. Returns true when the
// whole length passed, false (at once) when stop was or becomes requested.
bool sleep_for(const StopToken& stop, std::chrono::steady_clock::duration length);

}  // namespace runtime
