#include "oauth/codex/read_usage.hpp"

#include "oauth/codex/reset_credits.hpp"
#include "oauth/codex/usage.hpp"

namespace oauth::codex {

Outcome<model::QuotaReading> read_usage(const ProviderApi& api, const credentials::Credentials& credentials) {
    auto reading = fetch_usage(api, credentials);
    if (!reading) return reading;
    // The credits are extra: their failure text is dropped on purpose.
    if (auto credits = fetch_reset_credits(api, credentials)) reading->reset_credits = std::move(*credits);
    return reading;
}

}  // namespace oauth::codex
