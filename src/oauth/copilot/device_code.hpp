#pragma once

#include "json/json.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"

#include <chrono>
#include <string>

namespace oauth::copilot {

// GitHub's answer to a device-code request.
struct DeviceCode {
    std::string device_code;
    std::string user_code;         // what the user types on GitHub's page
    std::string verification_uri;  // that page; always https
    std::chrono::seconds interval{5};     // between polls, at least 1 s
    std::chrono::seconds expires_in{900};  // how long the code is valid
    bool operator==(const DeviceCode&) const = default;
};

// Asks GitHub for a device code. Fails with "GitHub could not be reached.",
// the HTTP failure text with the label "GitHub", "GitHub returned an invalid
// device code response." or "GitHub returned no `{member}`.".
Result<DeviceCode> request_device_code(const ProviderApi& api);

// The request's answer: "GitHub returned no `{member}`." or "GitHub returned
// an invalid device code response." when the page is not https.
Result<DeviceCode> read_device_code(const json::Value& answer);

}  // namespace oauth::copilot
