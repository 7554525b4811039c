/*
 * Grants every permission request and logs each show call, with one mutex over the queue and both
 * logs so that a test may read them while another thread notifies. A show call uses up at most one
 * queued failure, oldest first, and succeeds once the queue is empty.
 */
#pragma once

#include "desktop/notifier.hpp"

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

// Stands in for the desktop's notification service: records every
// notification it is asked to show; failures queued with fail_next come first.
class ScriptedNotifier : public desktop::Notifier {
public:
    std::string permission_state() override { return "granted"; }
    Result<bool> request_permission() override { return true; }
    Result<void> show(std::string_view title, std::string_view body) override {
        std::lock_guard lock(mutex_);
        // Logged before the queue is looked at, so failed calls count too: with one failure
        // queued, two calls leave attempts() at 2 and one entry in shown().
        attempts_.emplace_back(std::string(title), std::string(body));
        if (!failures_.empty()) {
            // Moved out first, because pop_front destroys the element.
            auto failure = std::move(failures_.front());
            failures_.pop_front();
            return fail(std::move(failure));
        }
        shown_.emplace_back(std::string(title), std::string(body));
        return {};
    }

    void fail_next(std::string message) {
        std::lock_guard lock(mutex_);
        failures_.push_back(std::move(message));
    }

    using Shown = std::vector<std::pair<std::string, std::string>>;  // title, body
    // Returns a copy made under the lock, so the caller can walk it while show adds more.
    Shown shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    std::size_t attempts() const {
        std::lock_guard lock(mutex_);
        return attempts_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::string> failures_;
    Shown attempts_;
    Shown shown_;
};

}  // namespace testing_support
