/*
 * Passes a single value between threads: the flags and the value change only under the mutex, and
 * waiters are woken once it is released.
 */
#include "oauth/callback/inbox.hpp"

namespace oauth::callback {

bool Inbox::send(Arrival arrival) {
    {
        std::lock_guard lock(mutex_);
        if (sent_ || closed_) return false;
        value_ = std::move(arrival);
        sent_ = true;
    }
    changed_.notify_all();
    return true;
}

void Inbox::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

Inbox::Received Inbox::receive_for(std::chrono::steady_clock::duration limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return value_.has_value() || closed_; });
    Received out;
    // Looked at before closed_, so a value sent just ahead of close() is still delivered.
    if (value_) {
        out.value = std::move(value_);
        value_.reset();
        return out;
    }
    out.closed = closed_;
    return out;
}

}  // namespace oauth::callback
