/*
 * Sends authorised requests to the Code Assist service and turns what comes back into JSON or a
 * failure. The POST and GET senders differ only in path and body. Both hand the answer on to one
 * parser, together with the request it answers, so status rules and messages are the same for
 * either.
 */
#include "oauth/gemini/code_assist.hpp"

#include "net/user_agent.hpp"
#include "oauth/answer_json.hpp"
#include "oauth/http_failure.hpp"

#include <string>

namespace oauth::gemini {

Outcome<json::Value> code_assist_post(const ProviderApi& api, const support::SecretText& access_token,
                                      std::string_view method, const json::Ordered& body) {
    // The caller's method text brings its own "v1internal:" prefix, while the GET below adds
    // "/v1internal/" itself and takes a bare operation name.
    auto request = net::Request::post(api.endpoints.code_assist + "/" + std::string(method));
    request.sensitive_header("Authorization", "Bearer " + access_token.reveal())
        .header("User-Agent", net::own_user_agent)
        .json(body);
    const auto response = api.http.send(request);
    if (!response) return fail("Gemini Code Assist could not be reached.");
    return parse_code_assist_response(request, *response);
}

Outcome<json::Value> code_assist_get(const ProviderApi& api, const support::SecretText& access_token,
                                     std::string_view operation_name) {
    auto request = net::Request::get(api.endpoints.code_assist + "/v1internal/" + std::string(operation_name));
    request.sensitive_header("Authorization", "Bearer " + access_token.reveal())
        .header("User-Agent", net::own_user_agent);
    const auto response = api.http.send(request);
    if (!response) return fail("Gemini Code Assist could not be reached.");
    return parse_code_assist_response(request, *response);
}

Outcome<json::Value> parse_code_assist_response(const net::Request& request, const net::Response& response) {
    // An unreadable body arrives empty, which is how it is judged.
    if (response.status == 401) return fail("The Gemini login expired. Sign in again.");
    // Reached for every failing status but 401. The request goes along so that secrets it carried
    // are hidden if the answer quotes them.
    if (!response.ok()) return std::unexpected(answer_failure("Gemini Code Assist", request, response));
    auto answer = parse_answer(response.body);
    if (!answer) return fail("Gemini Code Assist returned invalid data.");
    return std::move(*answer);
}

}  // namespace oauth::gemini
