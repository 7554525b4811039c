#pragma once

#include "desktop/opener.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Stands in for the desktop's default handler: records every address it is
// asked to open and, when told to, fails with the given text.
class RecordingOpener : public desktop::Opener {
public:
    Result<void> open_url(std::string_view url) override {
        std::lock_guard lock(mutex_);
        urls_.emplace_back(url);
        if (failure_) return fail(*failure_);
        return {};
    }

    void fail_with(std::string message) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(message);
    }

    std::vector<std::string> urls() const {
        std::lock_guard lock(mutex_);
        return urls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> urls_;
    std::optional<std::string> failure_;
};

}  // namespace testing_support
