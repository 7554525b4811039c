/*
 * Loads the signed-in Google account's profile and reduces it to an account key and an identity.
 * Fetching and reading are separate steps, so an answer already at hand can be read without a
 * request.
 */
#include "oauth/gemini/userinfo.hpp"

#include "net/user_agent.hpp"
#include "oauth/answer_json.hpp"
#include "oauth/gemini/text_value.hpp"
#include "oauth/http_failure.hpp"

namespace oauth::gemini {

Result<GoogleUser> read_user_info(const json::Value& answer) {
    GoogleUser out;
    // The id may come under either name; "id" wins when both hold a text.
    out.identity.provider_user_id = text_value(answer, {"id", "sub"});
    out.identity.display_name = text_value(answer, {"email", "name"});
    // The user id is preferred as the key: an "id" of "42" beside an email gives the account "42",
    // and the email stays the display name.
    if (out.identity.provider_user_id)
        out.account = *out.identity.provider_user_id;
    else if (out.identity.display_name)
        out.account = *out.identity.display_name;
    else
        return fail("Google returned no account identity.");
    return out;
}

Result<GoogleUser> user_info(const ProviderApi& api, const support::SecretText& access_token) {
    auto request = net::Request::get(api.endpoints.google_api + "/oauth2/v2/userinfo");
    request.sensitive_header("Authorization", "Bearer " + access_token.reveal())
        .header("User-Agent", net::own_user_agent);
    const auto response = api.http.send(request);
    if (!response) return fail("Google could not load the account profile.");
    // Only the message is passed on, without the marking of which part quotes the answer.
    if (!response->ok()) return fail(answer_failure("Google profile", request, *response).text);
    const auto answer = parse_answer(response->body);
    return answer ? read_user_info(*answer) : fail("Google returned an invalid account profile.");
}

}  // namespace oauth::gemini
