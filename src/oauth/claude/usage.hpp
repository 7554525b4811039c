#pragma once

#include "json/json.hpp"
#include "model/records.hpp"
#include "oauth/failure.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"
#include "support/secret_text.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace oauth::claude {

// What the usage cache does after a failed request depends on its kind.
enum class UsageFailureKind {
    LoginRejected,  // HTTP 401 or 403
    RateLimited,    // HTTP 429
    Other,
};

struct UsageFailure {
    UsageFailureKind kind;
    Failure message;
};

// The usage request ("/api/oauth/usage") and its parsing; sent only from the
// usage cache, which decides when.
std::expected<model::QuotaReading, UsageFailure> request_usage(const ProviderApi& api,
                                                               const support::SecretText& token);

// The usage answer as a reading with source "Claude subscription API", no
// identity and no reset credits; "Claude returned invalid quota data." for a
// non-object, "Claude returned no active quota windows." when nothing is usable.
Result<model::QuotaReading> parse_usage(const json::Value& answer);

// Appends the window of member `name` when it is an object with a numeric
// "utilization"; anything else appends nothing.
void add_window(const json::Value& usage, std::string_view name, std::string_view label,
                std::vector<model::QuotaWindow>& windows);

// A model's display name as a key part: ASCII letters lower-cased, digits
// kept, every run of anything else one "_", none at either end.
std::string scoped_limit_key(std::string_view display_name);

}  // namespace oauth::claude
