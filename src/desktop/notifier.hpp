#pragma once

#include "support/result.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace desktop {

// The longest any of the three operations waits for the notification service.
inline constexpr std::chrono::milliseconds notification_answer_limit{120'000};

// What the operations answer when the service stays silent past that limit
// (permission_state then answers "prompt").
inline constexpr const char* permission_request_unanswered = "The notification service did not answer the notification request";
inline constexpr const char* notification_unconfirmed = "The notification service did not confirm the notification";

// Desktop notifications. The calls may block for a long time (the
// notification service decides), so only task threads make them.
class Notifier {
public:
    virtual ~Notifier() = default;
    // "granted", "denied" or "prompt"; "unavailable" when there is no
    // notification service to ask at all, which nothing can allow.
    virtual std::string permission_state() = 0;
    // Whether notifications are allowed, or why the answer could not be had.
    virtual Result<bool> request_permission() = 0;
    // Posts one notification at once; the texts go out unchanged.
    virtual Result<void> show(std::string_view title, std::string_view body) = 0;
};

}  // namespace desktop
