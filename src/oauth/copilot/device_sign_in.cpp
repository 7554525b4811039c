/*
 * Carries out the second half of GitHub's device sign-in, after a device code has been obtained.
 * wait_for_approval sleeps and then calls poll, over and over, until GitHub hands out a token,
 * gives a final error or the deadline passes. The access token it yields is what user needs to
 * look up the account's name and key. Time is read and spent through the Pacer alone, so the
 * caller controls the clock.
 */
#include "oauth/copilot/device_sign_in.hpp"

#include "build_settings.hpp"
#include "credentials/wipe_json.hpp"
#include "net/user_agent.hpp"
#include "oauth/answer_json.hpp"
#include "oauth/fallback_account.hpp"
#include "oauth/token_answer.hpp"
#include "parse/values.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

namespace oauth::copilot {

namespace {

using namespace std::chrono_literals;

constexpr auto longest_poll = 300s;
constexpr auto slow_down_step = 5s;

// Names the form field whose value the request must treat as secret; without_secrets in poll
// relies on it.
constexpr std::string_view poll_secrets[] = {"device_code"};

// One poll's answer as JSON; a body that is not JSON reads as an empty object.
// Its texts have the device code hidden: they may end up in a failure text.
Result<json::Value> poll(const ProviderApi& api, const DeviceCode& code) {
    auto request = net::Request::post(api.endpoints.github_web + "/login/oauth/access_token");
    request.header("Accept", "application/json")
        .header("User-Agent", net::own_user_agent)
        .form({{"client_id", build_settings::copilot_client_id},
               {"device_code", code.device_code},
               {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}},
              poll_secrets);
    auto response = api.http.send(request);
    if (!response) return fail("GitHub could not be reached.");
    // GitHub answers "not yet" with 200 and with 4xx alike; only the body counts.
    auto answer = parse_answer(response->body);
    // The raw body may hold the access token in plain text. It is wiped once parsed, before any
    // return, so the failing path leaves no copy in it either.
    support::wipe(response->body);
    if (!answer) return json::Value::object();
    for (const char* name : {"error", "error_description"})
        if (auto text = parse::text_member(*answer, name)) (*answer)[name] = request.without_secrets(*text);
    return std::move(*answer);
}

}  // namespace

Result<credentials::Credentials> wait_for_approval(const ProviderApi& api, const DeviceCode& code, Pacer& pacer) {
    // The shorter limit wins: a code valid for 900 s is still polled for only 300 s.
    const auto deadline = pacer.now() + std::min<Pacer::duration>(code.expires_in, longest_poll);
    Pacer::duration interval = code.interval;
    for (;;) {
        const auto now = pacer.now();
        // The sleep comes before the poll, so the first poll happens one interval after the start.
        // With a 5 s interval and 3 s left, the loop sleeps 3 s, polls once more and then ends
        // here.
        if (now >= deadline) return fail("The GitHub sign-in timed out. Start again.");
        // The last poll comes at the deadline, not an interval after it.
        pacer.sleep(std::min(interval, deadline - now));

        auto answer = poll(api, code);
        // A transport failure ends the sign-in at once, whereas an unreadable body arrives as an
        // empty object and leads to another poll.
        if (!answer) return std::unexpected(answer.error());
        if (const auto error = parse::text_member(*answer, "error")) {
            if (*error == "authorization_pending") continue;
            if (*error == "slow_down") {
                // The longer interval stays in force for all later polls: after two such answers,
                // 5 s has become 15 s.
                interval += slow_down_step;
                continue;
            }
            if (*error == "expired_token") return fail("The GitHub code expired. Start again.");
            if (*error == "access_denied") return fail("GitHub access was denied.");
            return fail("GitHub sign-in failed: " + parse::text_member(*answer, "error_description").value_or(*error));
        }
        const json::Value* access = parse::member(*answer, "access_token");
        if (!access || !access->is_string()) continue;

        auto credentials = token_credentials(*answer, std::nullopt, "GitHub returned no access token.");
        // The wipe has to follow token_credentials, which reads the tokens out of this answer.
        credentials::wipe_strings(*answer);
        // Only a whole number of seconds counts as a lifetime here.
        const json::Value* expires_in = parse::member(*answer, "expires_in");
        // A lifetime given as text or as a fraction leaves the credentials without an expiry, and
        // credentials_for_request then uses them as stored without trying to renew.
        if (credentials && !(expires_in && expires_in->is_number_integer())) credentials->expires_at.reset();
        return credentials;
    }
}

Result<GitHubUser> user(const ProviderApi& api, const support::SecretText& access_token) {
    auto request = net::Request::get(api.endpoints.github_api + "/user");
    request.sensitive_header("Authorization", "Bearer " + access_token.reveal())
        .header("Accept", "application/json")
        .header("User-Agent", net::own_user_agent)
        .header("X-GitHub-Api-Version", "2022-11-28");
    const auto response = api.http.send(request);
    if (!response) return fail("GitHub could not be reached.");
    if (!response->ok()) return fail("GitHub did not return the account profile.");
    const auto answer = parse_answer(response->body);
    if (!answer) return fail("GitHub returned an invalid profile.");

    const auto login = parse::text_member(*answer, "login");
    const auto email = parse::text_member(*answer, "email");
    GitHubUser out;
    out.identity.provider_user_id = login;
    out.identity.display_name = email ? email : login;
    // Without a login the key comes from the fallback, so it does not identify the same account at
    // a later sign-in.
    out.account = login ? *login : fallback_account_key();
    return out;
}

}  // namespace oauth::copilot
