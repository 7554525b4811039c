#include "runtime/mutex.hpp"

#include <utility>

namespace runtime {

Mutex::Guard::Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}

Mutex::Guard& Mutex::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        if (owner_) owner_->unlock();
        owner_ = std::exchange(other.owner_, nullptr);
    }
    return *this;
}

Mutex::Guard::~Guard() {
    if (owner_) owner_->unlock();
}

Mutex::Guard Mutex::lock() {
    std::unique_lock lock(state_mutex_);
    released_.wait(lock, [&] { return !held_; });
    held_ = true;
    return Guard(*this);
}

std::optional<Mutex::Guard> Mutex::lock(const StopToken& stop) {
    std::unique_lock lock(state_mutex_);
    if (stop.stop_requested()) return std::nullopt;
    if (!released_.wait(lock, stop, [&] { return !held_; })) return std::nullopt;
    held_ = true;
    return Guard(*this);
}

void Mutex::unlock() noexcept {
    {
        std::lock_guard lock(state_mutex_);
        held_ = false;
    }
    // Every waiter rechecks; waiters are few, and waking one that is about to
    // give up on a stop request must not strand the others.
    released_.notify_all();
}

}  // namespace runtime
