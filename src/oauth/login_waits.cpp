/*
 * Tells time by the monotonic clock and waits by blocking the calling thread.
 */
#include "oauth/login_waits.hpp"

#include <thread>

namespace oauth {

Pacer::time_point SteadyPacer::now() const { return std::chrono::steady_clock::now(); }

void SteadyPacer::sleep(duration length) { std::this_thread::sleep_for(length); }

}  // namespace oauth
