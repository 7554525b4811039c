#include "updater/pending_update.hpp"

#include <utility>

namespace updater {

void PendingUpdate::replace(Pending pending) {
    std::lock_guard lock(mutex_);
    pending_ = std::move(pending);
}

std::optional<Update> PendingUpdate::take_update() {
    std::lock_guard lock(mutex_);
    return std::exchange(pending_.update, std::nullopt);
}

Pending PendingUpdate::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, Pending{});
}

void PendingUpdate::clear() { replace(Pending{}); }

}  // namespace updater
