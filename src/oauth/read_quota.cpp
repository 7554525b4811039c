/*
 * Routes a usage read to the function of the connection's provider, then passes a successful
 * reading through bounded_reading. A failure skips that second step and returns as it came, so
 * refresh_quota can still look for an expired login in its words.
 */
#include "oauth/read_quota.hpp"

#include "oauth/bounded_reading.hpp"
#include "oauth/claude/usage_cache.hpp"
#include "oauth/codex/read_usage.hpp"
#include "oauth/copilot/entitlement.hpp"
#include "oauth/cursor/dashboard.hpp"
#include "oauth/gemini/usage.hpp"

namespace oauth {

namespace {

Outcome<model::QuotaReading> provider_reading(const ProviderApi& api, const model::ProviderConnection& connection,
                                              const credentials::Credentials& credentials, bool force) {
    switch (connection.provider) {
        case model::Provider::Claude: return claude::cached_usage(api, credentials.access_token, force);
        case model::Provider::Codex: return codex::read_usage(api, credentials);
        case model::Provider::GeminiCli: return gemini::read_usage(api, credentials);
        case model::Provider::Copilot: {
            const auto& identity = connection.identity;
            // The account falls back to the text github when the connection has no identity, or
            // has one without a provider_user_id.
            const std::string account =
                identity && identity->provider_user_id ? *identity->provider_user_id : std::string("github");
            return copilot::read_usage(api, credentials, account);
        }
        case model::Provider::Cursor: return cursor::read_usage(api, credentials);
    }
    // Reached when the provider matches none of the cases, so such a value ends as a failure.
    return fail("Unknown provider.");
}

}  // namespace

Outcome<model::QuotaReading> read_quota(const ProviderApi& api, const model::ProviderConnection& connection,
                                        const credentials::Credentials& credentials, bool force) {
    auto reading = provider_reading(api, connection, credentials, force);
    if (!reading) return reading;
    return bounded_reading(connection.provider, std::move(*reading));
}

}  // namespace oauth
