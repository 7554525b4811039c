#pragma once

#include "credentials/credentials.hpp"
#include "json/json.hpp"
#include "model/records.hpp"
#include "oauth/provider_api.hpp"
#include "oauth/failure.hpp"
#include "support/result.hpp"
#include "support/time.hpp"

#include <string_view>
#include <vector>

namespace oauth::codex {

// Appends the window found under `first_name`, else `second_name`, of the
// rate-limit object, when it has a usable used percent. Its label follows the
// window length; `now` anchors a "reset_after_seconds".
void add_window(const json::Value& rate_limit, std::string_view first_name, std::string_view second_name,
                std::string_view key, std::string_view default_label, std::vector<model::QuotaWindow>& windows,
                support::Timestamp now);

// The session and weekly windows and, for accounts with credits, a paid
// "Credits" window; the plan as the identity. Fails with "Codex returned no
// rate limit data." or "Codex returned no active quota windows.".
Result<model::QuotaReading> parse_usage(const json::Value& answer, support::Timestamp now);
Result<model::QuotaReading> parse_usage(const json::Value& answer);

// GET /backend-api/wham/usage, parsed.
Outcome<model::QuotaReading> fetch_usage(const ProviderApi& api, const credentials::Credentials& credentials);

}  // namespace oauth::codex
