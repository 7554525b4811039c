/*
 * Provides the waits with time limits that the runtime tests share: polling a condition, watching
 * a counter for progress, and trying a lock on a separate thread. All of them measure with the
 * steady clock, so changes to the system time do not matter.
 */
#include "test_waits.hpp"

#include <future>
#include <thread>

namespace runtime_tests {

bool eventually(const std::function<bool()>& condition, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it gets at least one try even with a limit
    // of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool keeps_counting_to(const std::atomic<int>& count, int goal, std::chrono::steady_clock::duration stall) {
    int seen = count.load();
    auto last_step = std::chrono::steady_clock::now();
    while (seen < goal) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int now = count.load();
        if (now != seen) {
            seen = now;
            // Any change restarts the stall period: with 30 s allowed, one step every 20 s still
            // gets there.
            last_step = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - last_step >= stall) {
            return false;
        }
    }
    return true;
}

bool acquired_within(const std::function<bool(const runtime::StopToken&)>& attempt,
                     std::chrono::steady_clock::duration patience) {
    std::promise<bool> outcome;
    auto answer = outcome.get_future();
    // Declared last so that it is joined first, while the promise it writes to still exists.
    std::jthread trier([&](std::stop_token stop) { outcome.set_value(attempt(stop)); });
    if (answer.wait_for(patience) == std::future_status::ready) return answer.get();
    trier.request_stop();
    // Blocks until the attempt returns, so the attempt must heed its token. It may still say true
    // if it succeeded just as the stop came.
    return answer.get();
}

}  // namespace runtime_tests
