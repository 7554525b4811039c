#include "oauth/token_request.hpp"

#include "oauth/answer_json.hpp"
#include "oauth/http_failure.hpp"

#include <fmt/format.h>

namespace oauth {

Outcome<json::Value> send_token_request(const ProviderApi& api, net::Request request, const TokenEndpoint& endpoint) {
    auto response = api.http.send(request);
    support::wipe(request.body);  // it carries the code or the renewal token, and Google's client secret
    if (!response) return fail(fmt::format("{} could not be reached.", endpoint.service));
    // An unreadable body arrives empty, which is how it is judged.
    if (!response->ok()) return std::unexpected(answer_failure(endpoint.label, request, *response));
    auto answer = parse_answer(response->body);
    support::wipe(response->body);
    if (!answer) return fail(fmt::format("{} returned an invalid token response.", endpoint.label));
    return std::move(*answer);
}

}  // namespace oauth
