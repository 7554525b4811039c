#pragma once

#include "json/json.hpp"
#include "model/records.hpp"

#include <optional>
#include <string>

namespace oauth {

// The answer of start_login.
struct LoginStart {
    std::string session_id;  // 16 random bytes, 22 characters
    model::Provider provider = model::Provider::Claude;
    std::string url;                       // the address that was opened
    std::optional<std::string> user_code;  // Copilot only
    bool accepts_manual_code = false;      // Claude only
    bool operator==(const LoginStart&) const = default;
};

// {"sessionId", "provider", "url", "userCode" (left out when absent), "acceptsManualCode"}.
json::Ordered to_json(const LoginStart& start);

}  // namespace oauth
