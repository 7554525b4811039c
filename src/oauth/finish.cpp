/*
 * Completes a sign-in for each provider. finish sends Copilot and Cursor to waits on their own
 * services and the others to browser_outcome, which obtains a code, checks it and hands it to the
 * provider's exchange function. Every path that succeeds ends in a LoginOutcome, and an error from
 * a step is returned at once. Codes, verifiers and token answers are wiped right after their use,
 * before the result of that step is judged.
 */
#include "oauth/finish.hpp"

#include "build_settings.hpp"
#include "credentials/wipe_json.hpp"
#include "oauth/authorization_code.hpp"
#include "oauth/claude/profile.hpp"
#include "oauth/claude/token.hpp"
#include "oauth/codex/token.hpp"
#include "oauth/copilot/device_sign_in.hpp"
#include "oauth/cursor/login_poll.hpp"
#include "oauth/gemini/project_setup.hpp"
#include "oauth/gemini/token.hpp"
#include "oauth/gemini/userinfo.hpp"

namespace oauth {

namespace {

using model::Provider;

Result<LoginOutcome> claude_outcome(const ProviderApi& api, const PendingLogin& login, CheckedCode code) {
    json::Ordered body = json::Ordered::object();
    body["client_id"] = build_settings::claude_client_id;
    body["code"] = code.code;
    body["code_verifier"] = login.pkce->verifier;
    body["grant_type"] = "authorization_code";
    body["redirect_uri"] = login.redirect_uri;
    body["state"] = code.state;
    auto answer = claude::post_json(api, body);
    // Wiped ahead of the error check, so the code and verifier are cleared whether or not the
    // exchange succeeded.
    credentials::wipe_strings(body);
    // Only the failure's text is passed on; the position of a quote within it is dropped.
    if (!answer) return fail(std::move(answer.error().text));
    auto credentials = claude::credentials_from(*answer, std::nullopt);
    credentials::wipe_strings(*answer);
    if (!credentials) return std::unexpected(credentials.error());
    // The profile comes back as a plain value with no error to test, so once the tokens are read
    // this sign-in succeeds.
    claude::Profile profile = claude::profile(api, credentials->access_token);
    return LoginOutcome{std::move(*credentials), std::move(profile.account), std::move(profile.identity)};
}

Result<LoginOutcome> codex_outcome(const ProviderApi& api, const PendingLogin& login, CheckedCode code) {
    net::Pairs pairs{
        {"grant_type", "authorization_code"},
        {"client_id", build_settings::codex_client_id},
        {"code", code.code},
        {"redirect_uri", login.redirect_uri},
        {"code_verifier", login.pkce->verifier},
    };
    auto answer = codex::post_form(api, pairs);
    credentials::wipe_values(pairs);
    if (!answer) return fail(std::move(answer.error().text));
    // Account and identity come out of the token answer itself, so unlike the Claude and Gemini
    // paths there is no second call with the new token.
    auto outcome = codex::interpret(*answer, std::nullopt);
    credentials::wipe_strings(*answer);
    return outcome;
}

// The steps depend on each other: the exchange gives the access token, which the user and project
// calls both need. A failure in either call ends the sign-in although tokens were already issued.
Result<LoginOutcome> gemini_outcome(const ProviderApi& api, const PendingLogin& login, CheckedCode code,
                                    Pacer& pacer) {
    net::Pairs pairs{
        {"grant_type", "authorization_code"},
        {"client_id", build_settings::gemini_client_id},
        {"client_secret", build_settings::gemini_client_secret},
        {"code", code.code},
        {"redirect_uri", login.redirect_uri},
        {"code_verifier", login.pkce->verifier},
    };
    auto answer = gemini::post_token(api, pairs);
    credentials::wipe_values(pairs);
    if (!answer) return fail(std::move(answer.error().text));
    auto credentials = gemini::credentials_from(*answer, std::nullopt, std::nullopt);
    credentials::wipe_strings(*answer);
    if (!credentials) return std::unexpected(credentials.error());

    auto user = gemini::user_info(api, credentials->access_token);
    if (!user) return std::unexpected(user.error());
    auto setup = gemini::load_or_create_project(api, credentials->access_token, pacer);
    if (!setup) return std::unexpected(setup.error());
    // The setup result is split: the project id is stored with the credentials, the plan goes to
    // the identity. Both must be set before the two are moved into the outcome.
    credentials->project_id = std::move(setup->project_id);
    user->identity.plan = std::move(setup->plan);
    return LoginOutcome{std::move(*credentials), std::move(user->account), std::move(user->identity)};
}

Result<LoginOutcome> browser_outcome(const ProviderApi& api, PendingLogin login,
                                     const std::optional<std::string>& pasted_code, const LoginWaits& waits) {
    // The exchange functions use login.pkce without testing it and rely on this check.
    if (!login.pkce) return fail("The sign-in session is invalid.");
    // The callback is given away here and must not be used afterwards. The exchange functions read
    // only the redirect address and the PKCE set from the login.
    auto received = receive_code(std::move(login.callback), pasted_code, waits.browser_wait, login.pkce->state);
    if (!received) return std::unexpected(received.error());
    auto checked = check_code(login.provider, *received, *login.pkce);
    // Cleared as soon as check_code has run, so a refused code does not stay behind either.
    support::wipe(received->code);
    if (!checked) return std::unexpected(checked.error());
    switch (login.provider) {
        case Provider::Claude: return claude_outcome(api, login, std::move(*checked));
        case Provider::Codex: return codex_outcome(api, login, std::move(*checked));
        // What remains is Gemini, since finish has already returned for Copilot and Cursor. A new
        // provider without its own case here and in finish would run the Gemini exchange.
        default: break;
    }
    return gemini_outcome(api, login, std::move(*checked), *waits.pacer);
}

// The credentials come first because the user lookup needs their access token. If the lookup
// fails, the approved sign-in fails with it.
Result<LoginOutcome> copilot_outcome(const ProviderApi& api, const PendingLogin& login, Pacer& pacer) {
    if (!login.device) return fail("The GitHub sign-in session is invalid.");
    auto credentials = copilot::wait_for_approval(api, *login.device, pacer);
    if (!credentials) return std::unexpected(credentials.error());
    auto user = copilot::user(api, credentials->access_token);
    if (!user) return std::unexpected(user.error());
    return LoginOutcome{std::move(*credentials), std::move(user->account), std::move(user->identity)};
}

}  // namespace

// Takes the login by value, so its callback can be moved on to the browser path. A pasted code
// matters only there; Copilot and Cursor ignore it.
Result<LoginOutcome> finish(const ProviderApi& api, PendingLogin login, const std::optional<std::string>& pasted_code,
                            const LoginWaits& waits) {
    switch (login.provider) {
        case Provider::Copilot: return copilot_outcome(api, login, *waits.pacer);
        case Provider::Cursor:
            if (!login.deep_login) return fail("The Cursor sign-in session is invalid.");
            return cursor::wait_for_login(api, *login.deep_login, *waits.pacer);
        default: break;
    }
    return browser_outcome(api, std::move(login), pasted_code, waits);
}

}  // namespace oauth
