#pragma once

#include "credentials/credentials.hpp"
#include "json/json.hpp"
#include "model/records.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"

#include <string_view>
#include <vector>

namespace oauth::codex {

// The backend path that lists the credits; redeeming one posts to it + "/consume".
inline constexpr std::string_view reset_credits_path = "/backend-api/wham/rate-limit-reset-credits";

// The available credits, those without an expiry first, then the soonest to
// expire. Never fails: malformed elements are skipped.
std::vector<model::ResetCredit> parse_reset_credits(const json::Value& answer);

// GET of the credit list, parsed; fails like every backend request, with
// "Codex returned invalid reset credit data." for a body that is not JSON.
Result<std::vector<model::ResetCredit>> fetch_reset_credits(const ProviderApi& api,
                                                            const credentials::Credentials& credentials);

// Redeems one credit under a fresh redeem request id. Fails like every backend
// request, with "Codex returned an invalid reset response." for a body that is
// not JSON, or "Codex did not accept the reset credit.".
Result<void> consume_reset_credit(const ProviderApi& api, const credentials::Credentials& credentials,
                                  std::string_view credit_id);

}  // namespace oauth::codex
