/*
 * Sends token requests to OpenAI and turns the answers into credentials and an account identity.
 * interpret does the reading for any token answer; renew_tokens builds the refresh form, sends it
 * through post_form, passes the answer to interpret and wipes the form and the answer afterwards.
 */
#include "oauth/codex/token.hpp"

#include "build_settings.hpp"
#include "credentials/wipe_json.hpp"
#include "oauth/codex/plan_label.hpp"
#include "oauth/jwt_claims.hpp"
#include "oauth/token_answer.hpp"
#include "oauth/token_request.hpp"
#include "parse/values.hpp"

#include <chrono>
#include <string>

namespace oauth::codex {

namespace {

constexpr std::string_view no_access_token = "Codex returned no access token.";

// Accepts a null object so that look-ups can be chained: without the authorization claim, both
// fields under it are simply absent.
const json::Value* member_of(const json::Value* object, std::string_view name) {
    return object ? parse::member(*object, name) : nullptr;
}

std::optional<std::string> text_of(const json::Value* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The id token names the account; an answer without one may still carry the
// claims in its access token. A null value makes every look-up miss.
json::Value claims_of(const json::Value& answer, const std::string& access_token) {
    // An id token that is present but cannot be decoded also falls through to the access token.
    if (auto id_token = text_of(parse::member(answer, "id_token")))
        if (auto claims = decode_jwt_claims(*id_token)) return std::move(*claims);
    if (auto claims = decode_jwt_claims(access_token)) return std::move(*claims);
    return json::Value();
}

// Named after the real API host even when a test points requests elsewhere.
std::string authorization_claim_name() { return std::string(build_settings::host_openai_api) + "/auth"; }

}  // namespace

Outcome<json::Value> post_form(const ProviderApi& api, const net::Pairs& pairs) {
    return post_token_form(api, {api.endpoints.openai_auth + "/oauth/token", "OpenAI", "Codex"}, pairs);
}

Result<LoginOutcome> interpret(const json::Value& answer, std::optional<support::SecretText> fallback_refresh) {
    // One clock reading serves both the credentials and the fallback account name below.
    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    auto credentials = token_credentials(answer, std::move(fallback_refresh), no_access_token, now);
    if (!credentials) return std::unexpected(credentials.error());

    // The claims must be decoded before the credentials are moved into the outcome, because the
    // access token is read from them here.
    const json::Value claims = claims_of(answer, credentials->access_token.reveal());
    const json::Value* authorization = parse::member(claims, authorization_claim_name());

    // The values nested under the authorization claim win; the top-level claims are tried only
    // when those are missing.
    auto account_id = text_of(member_of(authorization, "chatgpt_account_id"));
    if (!account_id) account_id = text_of(parse::member(claims, "account_id"));
    auto plan_code = text_of(member_of(authorization, "chatgpt_plan_type"));
    if (!plan_code) plan_code = text_of(parse::member(claims, "plan_type"));
    auto email = text_of(parse::member(claims, "email"));

    LoginOutcome outcome;
    credentials->account_id = account_id;
    outcome.credentials = std::move(*credentials);
    // The account name falls back from the account id to the email and then to the current time in
    // milliseconds, so that logins without either normally get different names. The id and the
    // email are copied here because they are moved into the identity only afterwards.
    if (account_id)
        outcome.account = *account_id;
    else if (email)
        outcome.account = *email;
    else
        outcome.account =
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    outcome.identity.provider_user_id = std::move(account_id);
    outcome.identity.display_name = std::move(email);
    if (plan_code) outcome.identity.plan = plan_label(*plan_code);
    return outcome;
}

Outcome<credentials::Credentials> renew_tokens(const ProviderApi& api, const credentials::Credentials& current) {
    if (!current.refresh_token) return fail("This Codex login cannot be renewed. Sign in again.");
    net::Pairs pairs{
        {"grant_type", "refresh_token"},
        {"client_id", build_settings::codex_client_id},
        {"refresh_token", current.refresh_token->reveal()},
        {"scope", "openid profile email"},
    };
    auto answer = post_form(api, pairs);
    // The form holds the refresh token in plain text. Wiping it before the error check covers the
    // failed request as well.
    credentials::wipe_values(pairs);
    if (!answer) return std::unexpected(answer.error());
    // OAuth allows a refresh answer to leave out a new refresh token, so the current one goes
    // along as the fallback.
    auto outcome = interpret(*answer, current.refresh_token);
    // The wipe has to wait until interpret has read the answer, and it comes before the error
    // check so that both outcomes pass through it.
    credentials::wipe_strings(*answer);
    if (!outcome) return std::unexpected(outcome.error());
    credentials::Credentials renewed = std::move(outcome->credentials);
    // Keeps the known account when the new tokens do not name one; otherwise later backend
    // requests would lose their account header.
    if (!renewed.account_id) renewed.account_id = current.account_id;
    return renewed;
}

}  // namespace oauth::codex
