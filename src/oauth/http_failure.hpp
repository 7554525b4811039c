#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace oauth {

// "{label} returned HTTP {status}: {detail}", the detail taken from the body's
// "error_description", "message" or "error" (a text or its "message"), else
// the body's first 120 characters; "{label} returned HTTP {status}." when the
// detail is blank.
std::string describe_http_failure(std::string_view label, std::uint16_t status, std::string_view body);

}  // namespace oauth
