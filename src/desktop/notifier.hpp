#pragma once

#include "support/result.hpp"

#include <string>
#include <string_view>

namespace desktop {

// Desktop notifications. The calls may block for a long time (the
// notification service decides), so only task threads make them.
class Notifier {
public:
    virtual ~Notifier() = default;
    // "granted", "denied" or "prompt".
    virtual std::string permission_state() = 0;
    // Whether notifications are allowed, or why the answer could not be had.
    virtual Result<bool> request_permission() = 0;
    virtual Result<void> notify(std::string_view title, std::string_view body) = 0;
};

}  // namespace desktop
