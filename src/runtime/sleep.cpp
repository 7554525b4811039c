#include "runtime/sleep.hpp"

#include <condition_variable>
#include <mutex>

namespace runtime {

bool sleep_for(const StopToken& stop, std::chrono::steady_clock::duration length) {
    if (stop.stop_requested()) return false;
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // Nothing else ever notifies this variable, so only a stop request or the
    // deadline ends the wait.
    woken.wait_for(lock, stop, length, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace runtime
