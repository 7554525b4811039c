/*
 * Keeps one mutex over the pending pair and a count that only clear() raises: a command stores
 * with the mark it got at its start, so a clear in between refuses the store while a take does
 * not.
 */
#include "updater/pending_update.hpp"

#include <utility>

namespace updater {

PendingUpdate::Mark PendingUpdate::mark() {
    std::lock_guard lock(mutex_);
    return clears_;
}

bool PendingUpdate::replace_since(Mark since, Pending pending) {
    std::lock_guard lock(mutex_);
    if (since != clears_) return false;
    pending_ = std::move(pending);
    return true;
}

PendingUpdate::Taken PendingUpdate::take_update() {
    std::lock_guard lock(mutex_);
    return Taken{std::exchange(pending_.update, std::nullopt), clears_};
}

Pending PendingUpdate::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, Pending{});
}

void PendingUpdate::clear() {
    std::lock_guard lock(mutex_);
    pending_ = Pending{};
    ++clears_;
}

}  // namespace updater
