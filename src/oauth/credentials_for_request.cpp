/*
 * Supplies the credentials for a provider request, renewing them first when they are about to
 * expire. credentials_for_request loads the stored ones and returns them if they still last long
 * enough; otherwise renew fetches new ones from the provider and saves them before handing them
 * out.
 */
#include "oauth/credentials_for_request.hpp"

#include "credentials/files.hpp"
#include "oauth/claude/token.hpp"
#include "oauth/codex/token.hpp"
#include "oauth/gemini/token.hpp"
#include "oauth/providers.hpp"
#include "support/time.hpp"

#include <chrono>

namespace oauth {

namespace {

Outcome<credentials::Credentials> renewed_tokens(const ProviderApi& api, model::Provider provider,
                                                 const credentials::Credentials& current) {
    switch (provider) {
        case model::Provider::Claude: return claude::renew_tokens(api, current);
        case model::Provider::Codex: return codex::renew_tokens(api, current);
        case model::Provider::GeminiCli: return gemini::renew_tokens(api, current);
        case model::Provider::Copilot: return fail("GitHub tokens do not renew. Sign in again.");
        case model::Provider::Cursor: return fail("Cursor tokens do not renew. Sign in again.");
    }
    // Only a value that names no provider gets here, so it names none either.
    return fail("Unknown provider.");
}

}  // namespace

Outcome<credentials::Credentials> credentials_for_request(const ProviderApi& api,
                                                          const std::filesystem::path& data_dir,
                                                          const model::ProviderConnection& connection) {
    // Its tokens are for a service this version cannot tell: none is sent anywhere.
    if (connection.unknown_provider) return fail("Unknown provider.");
    auto stored = credentials::load(data_dir, connection.id);
    if (!stored) return stored;
    // Without a renewal token nothing can be renewed, and without an expiry nothing says when to,
    // so the stored credentials are used as they are.
    if (!stored->refresh_token || !stored->expires_at) return stored;
    const auto remaining = support::saturating_difference(*stored->expires_at, support::now());
    // An expired token has a negative remainder and is renewed too. With a margin of 60 s, 61 s
    // left would still be used and exactly 60 s would be renewed.
    if (remaining > provider_info(connection.provider).renewal_margin) return stored;
    return renew(api, data_dir, connection, *stored);
}

Outcome<credentials::Credentials> renew(const ProviderApi& api, const std::filesystem::path& data_dir,
                                        const model::ProviderConnection& connection,
                                        const credentials::Credentials& current) {
    // No expiry is checked here, so calling this directly renews even credentials that are still
    // valid.
    auto fresh = renewed_tokens(api, connection.provider, current);
    if (!fresh) {
        fresh.error().text += " Sign in again to renew the login.";
        return fresh;
    }
    // If saving fails, the caller gets the error and not the new tokens, so credentials that are
    // handed out are also stored.
    if (auto saved = credentials::save(data_dir, connection.id, *fresh); !saved) return fail(saved.error());
    return fresh;
}

}  // namespace oauth
