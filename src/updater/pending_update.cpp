#include "updater/pending_update.hpp"

#include <utility>

namespace updater {

void PendingUpdate::replace(Pending pending) {
    std::lock_guard lock(mutex_);
    pending_ = std::move(pending);
}

PendingUpdate::Taken PendingUpdate::take_update() {
    std::lock_guard lock(mutex_);
    return Taken{std::exchange(pending_.update, std::nullopt), clears_};
}

void PendingUpdate::put_back(const Taken& taken, Pending pending) {
    std::lock_guard lock(mutex_);
    if (taken.clears == clears_) pending_ = std::move(pending);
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
