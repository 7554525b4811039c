/*
 * Sends one tiny prompt with a connection's own credentials and reduces the answer to success or
 * an error text. send() gets the credentials first, lets the provider pick a request builder,
 * sends the result through the HTTP client of the given ProviderApi and leaves the verdict to
 * finish_response(). The builders only assemble a request, with the endpoint base taken from the
 * same ProviderApi. Nothing is retried or remembered here, so each call sends at most one prompt.
 */
#include "auto_ping/request.hpp"

#include "oauth/codex/backend.hpp"
#include "oauth/credentials_for_request.hpp"
#include "oauth/http_failure.hpp"
#include "support/secret_text.hpp"

#include <string>

namespace auto_ping {

namespace {

// Built as json::Value, whose objects keep their members sorted by name, so
// every object of the body goes out in alphabetical order.
json::Ordered sorted(const json::Value& body) { return json::Ordered(body); }

net::Request claude_request(const oauth::ProviderApi& api, const credentials::Credentials& creds) {
    json::Value body = json::Value::object();
    body["model"] = "claude-haiku-4-5-20251001";
    // One token is the shortest reply that can be asked for, so the ping uses as little of the
    // quota as it can.
    body["max_tokens"] = 1;
    body["messages"] = json::Value::array({{{"role", "user"}, {"content", "hi"}}});

    auto request = net::Request::post(api.endpoints.anthropic_api + "/v1/messages");
    request.query({{"beta", "true"}});
    // This is a second, plain copy of the token. It has a name so that it can be wiped, which must
    // wait until the header has been set from it.
    std::string authorization = "Bearer " + creds.access_token.reveal();
    request.sensitive_header("Authorization", authorization);
    support::wipe(authorization);
    request.header("anthropic-version", "2023-06-01")
        .header("anthropic-beta", "claude-code-20250219,oauth-2025-04-20,interleaved-thinking-2025-05-14")
        .header("anthropic-dangerous-direct-browser-access", "true")
        .header("User-Agent", "claude-cli/2.1.92 (external, sdk-cli)")
        .header("x-app", "cli")
        .json(sorted(body));
    return request;
}

net::Request codex_request(const oauth::ProviderApi& api, const credentials::Credentials& creds,
                           const std::string& connection_id) {
    json::Value text = {{"type", "input_text"}, {"text", "hi"}};
    json::Value message = {{"type", "message"}, {"role", "user"}, {"content", json::Value::array({text})}};
    json::Value body = json::Value::object();
    body["model"] = "gpt-5.5";
    body["input"] = json::Value::array({message});
    body["instructions"] = "Reply with OK.";
    body["reasoning"] = {{"effort", "none"}, {"summary", "auto"}};
    body["store"] = false;
    // Goes together with the "text/event-stream" type handed to add_client_headers() below; change
    // both or neither.
    body["stream"] = true;

    auto request = net::Request::post(api.endpoints.chatgpt + "/backend-api/codex/responses");
    oauth::codex::add_client_headers(request, creds, "text/event-stream", "codex_cli_rs/0.136.0");
    // The session id is the connection's own id, so repeated pings of one connection carry the
    // same value.
    request.header("session_id", connection_id).json(sorted(body));
    oauth::codex::add_account_header(request, creds);
    return request;
}

}  // namespace

Result<void> send(const model::ProviderConnection& connection, const std::filesystem::path& data_dir,
                  const oauth::ProviderApi& api) {
    auto creds = oauth::credentials_for_request(api, data_dir, connection);
    if (!creds) return fail(std::move(creds.error().text));

    net::Request request;
    std::string label;
    // There is no default case: each provider either fills both request and label or returns. A
    // provider added to the enum needs a case here, or the empty request would be sent under an
    // empty label.
    switch (connection.provider) {
        case model::Provider::Claude:
            request = claude_request(api, *creds);
            label = "Claude";
            break;
        case model::Provider::Codex:
            request = codex_request(api, *creds, connection.id);
            label = "Codex";
            break;
        case model::Provider::GeminiCli: return fail("The Quota Optimizer does not support Gemini CLI.");
        case model::Provider::Copilot: return fail("The Quota Optimizer does not support Copilot.");
        case model::Provider::Cursor: return fail("The Quota Optimizer does not support Cursor.");
    }
    auto response = api.http.send(request);
    // No answer came at all, so there is no status to describe and the client's own error is
    // replaced by this fixed text.
    if (!response) return fail(label + " could not receive the Quota Optimizer request.");
    // The request goes along because a failure text is made with its secrets hidden, which takes
    // knowing them.
    return finish_response(label, request, *response);
}

Result<void> finish_response(std::string_view label, const net::Request& request, const net::Response& response) {
    // A body that could not be read whole arrives empty, and is judged so.
    if (response.ok()) return {};
    return fail(oauth::answer_failure(label, request, response).text);
}

}  // namespace auto_ping
