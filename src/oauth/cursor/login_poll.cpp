/*
 * Waits for a Cursor login by asking the login service again and again, then turns the answer into
 * credentials, an identity and an account key. wait_for_login owns the loop and hands the first
 * answer with a text access token to interpret, which reads the user id, expiry and e-mail from
 * that token's claims. The raw body and the parsed answer are wiped as soon as the next step has
 * taken what it needs, so those steps must keep their order.
 */
#include "oauth/cursor/login_poll.hpp"

#include "credentials/wipe_json.hpp"
#include "net/user_agent.hpp"
#include "oauth/answer_json.hpp"
#include "oauth/cursor/user_id.hpp"
#include "oauth/http_failure.hpp"
#include "oauth/jwt_claims.hpp"
#include "parse/values.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

namespace oauth::cursor {

namespace {

using namespace std::chrono_literals;

constexpr auto longest_poll = 300s;
constexpr auto poll_interval = 2s;
// Whoever knows both may take the sign-in.
constexpr std::string_view poll_secrets[] = {"uuid", "verifier"};

// The member must exist and be a string, which callers check first, as the pointer is used
// untested. The text is a copy, and whatever the move leaves behind in it is wiped.
support::SecretText secret_member(const json::Value& object, std::string_view name) {
    std::string text = parse::member(object, name)->get<std::string>();
    support::SecretText secret(std::move(text));
    support::wipe(text);
    return secret;
}

// Seconds since 1970 as a time; none outside what a time stamp holds.
std::optional<support::Timestamp> expiry_of(const json::Value& claims) {
    const std::optional<double> seconds = parse::number(parse::member(claims, "exp"));
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    // The fraction is dropped, so 1700000000.9 becomes 1700000000. The range check has to come
    // before the cast, because converting a double that does not fit an integer is undefined.
    const double whole = std::trunc(*seconds);
    constexpr double limit = 9.2e9;  // nanosecond time stamps span about ±9.2e9 s
    if (std::fabs(whole) > limit) return std::nullopt;
    return support::Timestamp(std::chrono::seconds(static_cast<std::int64_t>(whole)));
}

}  // namespace

Result<LoginOutcome> interpret(const json::Value& answer) {
    const json::Value* access = parse::member(answer, "accessToken");
    if (!access || !access->is_string()) return fail("Cursor returned no access token.");

    LoginOutcome outcome;
    outcome.credentials.access_token = secret_member(answer, "accessToken");
    if (parse::text_member(answer, "refreshToken")) outcome.credentials.refresh_token = secret_member(answer, "refreshToken");

    // A token whose claims cannot be decoded does not end the login here: a null value stands in
    // for them, and the id may still come from "userId".
    const json::Value claims = decode_jwt_claims(outcome.credentials.access_token.reveal()).value_or(json::Value());
    auto user_id = user_id_from_claims(claims);
    // The answer's own id becomes part of a cookie as well, so it obeys the same rule.
    if (!user_id)
        if (auto given = parse::text_member(answer, "userId"); given && is_user_id(*given)) user_id = std::move(given);
    if (!user_id) return fail("Cursor returned a token without a user id.");

    outcome.credentials.expires_at = expiry_of(claims);
    // cookie_header reads this stored id first, so later requests need not decode the token again.
    outcome.credentials.account_id = user_id;
    outcome.identity.provider_user_id = user_id;
    outcome.identity.display_name = parse::text_member(claims, "email");
    outcome.account = *user_id;
    return outcome;
}

Result<LoginOutcome> wait_for_login(const ProviderApi& api, const DeepLogin& login, Pacer& pacer) {
    const auto deadline = pacer.now() + longest_poll;
    for (;;) {
        // The deadline is tested before the sleep, so a check at 299 s still leads to a poll at
        // about 301 s. The first poll comes one interval after the start.
        if (pacer.now() >= deadline) return fail("The Cursor sign-in timed out. Start again.");
        pacer.sleep(poll_interval);

        auto request = net::Request::get(api.endpoints.cursor_api + "/auth/poll");
        request.query({{"uuid", login.uuid}, {"verifier", login.verifier}}, poll_secrets)
            .header("Accept", "application/json")
            .header("User-Agent", net::own_user_agent)
            .header("Origin", "vscode-file://vscode-app");
        auto response = api.http.send(request);
        if (!response) return fail("Cursor could not be reached.");
        // Must stay ahead of the ok() test, which would end the login on a 404.
        if (response->status == 404) continue;  // not logged in yet
        if (!response->ok()) return fail(answer_failure("Cursor", request, *response).text);
        auto answer = parse_answer(response->body);
        // Wiped before the parse result is judged, so the body is cleared on failure too.
        support::wipe(response->body);
        if (!answer) return fail("Cursor returned an invalid sign-in response.");
        const json::Value* access = parse::member(*answer, "accessToken");
        if (!access || !access->is_string()) continue;
        auto outcome = interpret(*answer);
        // Only after interpret, which copies the tokens out of this answer.
        credentials::wipe_strings(*answer);
        return outcome;
    }
}

}  // namespace oauth::cursor
