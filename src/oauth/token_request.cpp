#include "oauth/token_request.hpp"

#include "net/user_agent.hpp"
#include "oauth/answer_json.hpp"
#include "oauth/http_failure.hpp"

#include <fmt/format.h>

namespace oauth {

namespace {

// The fields of a token request that no failure text may show.
constexpr std::string_view secret_fields[] = {"code", "code_verifier", "refresh_token", "client_secret"};

net::Request token_post(const TokenEndpoint& endpoint) {
    auto request = net::Request::post(endpoint.url);
    request.header("User-Agent", net::own_user_agent);
    return request;
}

Outcome<json::Value> send(const ProviderApi& api, net::Request request, const TokenEndpoint& endpoint) {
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

}  // namespace

Outcome<json::Value> post_token_json(const ProviderApi& api, const TokenEndpoint& endpoint, const json::Ordered& body) {
    auto request = token_post(endpoint);
    request.json(body, secret_fields);
    return send(api, std::move(request), endpoint);
}

Outcome<json::Value> post_token_form(const ProviderApi& api, const TokenEndpoint& endpoint, const net::Pairs& pairs) {
    auto request = token_post(endpoint);
    request.header("Accept", "application/json").form(pairs, secret_fields);
    return send(api, std::move(request), endpoint);
}

}  // namespace oauth
