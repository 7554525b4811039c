#pragma once

#include "runtime/stop_token.hpp"

#include <atomic>
#include <chrono>
#include <functional>

namespace runtime_tests {

// Polls `condition` until it holds or `limit` passes; for states the code
// under test offers no wait for (thread exits, live-task counts).
bool eventually(const std::function<bool()>& condition,
                std::chrono::steady_clock::duration limit = std::chrono::seconds(30));

// Waits until `count` reaches `goal`, giving up only once it has stood still
// for `stall`: a loaded machine may run the steps slowly, a stuck one runs none.
bool keeps_counting_to(const std::atomic<int>& count, int goal,
                       std::chrono::steady_clock::duration stall = std::chrono::seconds(30));

// Runs `attempt` (a lock taken with the given token and dropped again) on its
// own thread and reports whether it succeeded within `patience`; after that the
// attempt is stopped. A false answer is the one that can be trusted.
bool acquired_within(const std::function<bool(const runtime::StopToken&)>& attempt,
                     std::chrono::steady_clock::duration patience);

}  // namespace runtime_tests
