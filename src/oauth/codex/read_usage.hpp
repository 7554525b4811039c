#pragma once

#include "credentials/credentials.hpp"
#include "model/records.hpp"
#include "oauth/provider_api.hpp"
#include "oauth/failure.hpp"

namespace oauth::codex {

// The usage windows, then the reset credits. A failed credit request only
// leaves the reading without a credit list (absent, so the stored one stays).
Outcome<model::QuotaReading> read_usage(const ProviderApi& api, const credentials::Credentials& credentials);

}  // namespace oauth::codex
