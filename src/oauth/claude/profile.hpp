#pragma once

#include "json/json.hpp"
#include "model/records.hpp"
#include "oauth/provider_api.hpp"
#include "support/secret_text.hpp"

#include <string>

namespace oauth::claude {

struct Profile {
    model::RemoteIdentity identity;
    // providerUserId, else displayName, else the current time in milliseconds.
    std::string account;
};

// The profile request ("/api/oauth/profile"). Never fails: an answer that
// cannot be had reads as null, giving an empty identity.
Profile profile(const ProviderApi& api, const support::SecretText& token);

// Identity and plan from a profile answer of any shape.
model::RemoteIdentity parse_profile(const json::Value& answer);

}  // namespace oauth::claude
