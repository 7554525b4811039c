/*
 * Prepares requests to the ChatGPT backend and turns their answers into JSON or a failure text for
 * the user. A caller passes its request through backend_request for the headers, may still add a
 * body, and then hands it to backend_json.
 */
#include "oauth/codex/backend.hpp"

#include "oauth/answer_json.hpp"
#include "oauth/http_failure.hpp"

#include <string>

namespace oauth::codex {

net::Request& add_client_headers(net::Request& request, const credentials::Credentials& credentials,
                                 std::string_view accept, std::string_view user_agent) {
    std::string authorization = "Bearer " + credentials.access_token.reveal();
    request.sensitive_header("Authorization", authorization);
    // The joined string is a further plain copy of the access token, so it is wiped as soon as the
    // header is set.
    support::wipe(authorization);
    return request.header("Accept", std::string(accept))
        .header("User-Agent", std::string(user_agent))
        .header("originator", "codex_cli_rs");
}

net::Request& add_account_header(net::Request& request, const credentials::Credentials& credentials) {
    if (credentials.account_id) request.header("ChatGPT-Account-ID", *credentials.account_id);
    return request;
}

net::Request backend_request(net::Request request, const credentials::Credentials& credentials) {
    add_client_headers(request, credentials, "application/json", "codex_cli_rs/0.50.0");
    add_account_header(request, credentials);
    return request;
}

Outcome<json::Value> backend_json(const ProviderApi& api, const net::Request& request, std::string_view invalid_data) {
    auto response = api.http.send(request);
    if (!response) return fail("ChatGPT could not be reached.");
    // Tested before the general failure so that the user is told to sign in again. Nothing is
    // renewed or retried here.
    if (response->status == 401 || response->status == 403) return fail("The Codex login expired. Sign in again.");
    // An unreadable body arrives empty, which is how it is judged.
    if (!response->ok()) return std::unexpected(answer_failure("Codex", request, *response));
    auto answer = parse_answer(response->body);
    if (!answer) return fail(std::string(invalid_data));
    return std::move(*answer);
}

}  // namespace oauth::codex
