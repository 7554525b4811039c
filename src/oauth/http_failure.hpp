#pragma once

#include "net/http_client.hpp"
#include "oauth/failure.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace oauth {

// "{label} returned HTTP {status}: {detail}", the detail taken from the body's
// "error_description", "message" or "error" (a text or its "message"), else
// the body; either cut to its first 120 characters. "{label} returned HTTP
// {status}." when the detail is blank.
std::string describe_http_failure(std::string_view label, std::uint16_t status, std::string_view body);

// The same text for the answer to `request`, every secret the request carried
// hidden in its detail, which is marked as the answer's words.
Failure answer_failure(std::string_view label, const net::Request& request, const net::Response& response);

}  // namespace oauth
