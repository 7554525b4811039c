/*
 * Exchanges form data for tokens at Google's token endpoint and builds credentials from the
 * answer. Renewal runs the whole path: it posts the stored renewal token, reads the answer with
 * the old token as fallback, and carries the project and account id over. Plain copies of secrets
 * in the form and in the answer are wiped along the way, so the order of those steps matters.
 */
#include "oauth/gemini/token.hpp"

#include "build_settings.hpp"
#include "credentials/wipe_json.hpp"
#include "oauth/token_answer.hpp"
#include "oauth/token_request.hpp"

#include <chrono>

namespace oauth::gemini {

namespace {

constexpr std::string_view no_access_token = "Gemini returned no access token.";

}  // namespace

Outcome<json::Value> post_token(const ProviderApi& api, const net::Pairs& pairs) {
    return post_token_form(api, {api.endpoints.google_token + "/token", "Google", "Gemini"}, pairs);
}

Result<credentials::Credentials> credentials_from(const json::Value& answer,
                                                  std::optional<support::SecretText> fallback_refresh,
                                                  std::optional<std::string> project_id, support::Timestamp now) {
    auto credentials = token_credentials(answer, std::move(fallback_refresh), no_access_token, now);
    if (!credentials) return credentials;
    // Set after the check, since a failed result has no credentials to write to.
    credentials->project_id = std::move(project_id);
    return credentials;
}

Result<credentials::Credentials> credentials_from(const json::Value& answer,
                                                  std::optional<support::SecretText> fallback_refresh,
                                                  std::optional<std::string> project_id) {
    // The system clock's tick differs between platforms; the cast gives nanoseconds on each of
    // them.
    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    return credentials_from(answer, std::move(fallback_refresh), std::move(project_id), now);
}

Outcome<credentials::Credentials> renew_tokens(const ProviderApi& api, const credentials::Credentials& current) {
    // Without a renewal token nothing is sent.
    if (!current.refresh_token) return fail("This Gemini login cannot be renewed. Sign in again.");
    net::Pairs pairs{
        {"grant_type", "refresh_token"},
        {"client_id", build_settings::gemini_client_id},
        {"client_secret", build_settings::gemini_client_secret},
        {"refresh_token", current.refresh_token->reveal()},
    };
    auto answer = post_token(api, pairs);
    // The pairs hold the revealed renewal token. Wiping them before the answer is checked covers
    // the failure return as well.
    credentials::wipe_values(pairs);
    if (!answer) return std::unexpected(answer.error());
    auto renewed = credentials_from(*answer, current.refresh_token, current.project_id);
    // Must follow credentials_from, which still reads the tokens from the answer, and precede the
    // check, so that an answer without an access token is wiped too.
    credentials::wipe_strings(*answer);
    if (!renewed) return renewed;
    // credentials_from sets no account id, so without this line a renewal would lose it.
    renewed->account_id = current.account_id;
    return renewed;
}

}  // namespace oauth::gemini
