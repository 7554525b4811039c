#pragma once

#include <string_view>

namespace telemetry {

// The coarse kind of a failure text sent with "quota_refresh_failed": "auth",
// "timeout", "network", "rate_limited", "server", "parse" or "other".
std::string_view telemetry_error_kind(std::string_view text);

}  // namespace telemetry
