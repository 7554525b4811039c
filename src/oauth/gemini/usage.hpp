#pragma once

#include "credentials/credentials.hpp"
#include "json/json.hpp"
#include "model/records.hpp"
#include "oauth/provider_api.hpp"
#include "oauth/failure.hpp"
#include "support/result.hpp"

namespace oauth::gemini {

// The quota answer's buckets as windows, one per model id (a later bucket
// replaces an earlier one), in ascending model-id order. Fails with "Gemini
// returned no quota data." without a "buckets" array and with "Gemini
// returned no active quota windows." when no bucket is usable.
Result<model::QuotaReading> parse_usage(const json::Value& answer);

// Asks Code Assist for the quota of the stored project. Without a project it
// fails with "The Gemini account has no Code Assist project. Sign in again."
// and sends nothing.
Outcome<model::QuotaReading> read_usage(const ProviderApi& api, const credentials::Credentials& credentials);

}  // namespace oauth::gemini
