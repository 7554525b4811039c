#pragma once

#include "oauth/login_waits.hpp"

#include <mutex>
#include <vector>

namespace testing_support {

// A pacer whose time moves only when the code sleeps, at once: polls and
// deadlines run through without waiting, and the sleeps asked for are kept.
class InstantPacer final : public oauth::Pacer {
public:
    time_point now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleep(duration length) override {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(length);
        now_ += length;
    }
    std::vector<duration> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    mutable std::mutex mutex_;
    time_point now_{};
    std::vector<duration> sleeps_;
};

}  // namespace testing_support
