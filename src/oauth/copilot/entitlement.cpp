/*
 * Asks GitHub which Copilot quota an account has and turns the answer into a reading. entitlement
 * sends the request and maps each kind of failure to a text for the user; read_usage passes its
 * JSON to parse_payload and puts its own source on the result.
 */
#include "oauth/copilot/entitlement.hpp"

#include "oauth/answer_json.hpp"
#include "oauth/copilot/quota.hpp"
#include "oauth/http_failure.hpp"

namespace oauth::copilot {

Outcome<json::Value> entitlement(const ProviderApi& api, const support::SecretText& access_token) {
    auto request = net::Request::get(api.endpoints.github_api + "/copilot_internal/user");
    request.header("Accept", "application/json")
        .sensitive_header("Authorization", "token " + access_token.reveal())
        .header("User-Agent", "GitHubCopilotChat/0.26.7")
        .header("Editor-Version", "vscode/1.100.0")
        .header("Editor-Plugin-Version", "copilot-chat/0.26.7")
        .header("X-GitHub-Api-Version", "2022-11-28");
    const auto response = api.http.send(request);
    if (!response) return fail("GitHub Copilot could not be reached.");
    // These statuses are picked out before the general check below, which would otherwise report
    // them as plain HTTP failures.
    if (response->status == 403 || response->status == 404) return fail("This GitHub account has no Copilot access.");
    if (response->status == 401) return fail("The GitHub login expired. Sign in again.");
    // An unreadable body arrives empty, which is how it is judged.
    if (!response->ok()) return std::unexpected(answer_failure("GitHub Copilot", request, *response));
    auto answer = parse_answer(response->body);
    if (!answer) return fail("GitHub Copilot returned invalid quota data.");
    return std::move(*answer);
}

Outcome<model::QuotaReading> read_usage(const ProviderApi& api, const credentials::Credentials& credentials,
                                        std::string_view account_name) {
    auto answer = entitlement(api, credentials.access_token);
    // The failure passes through unchanged, so the caller sees the same one as from entitlement
    // itself.
    if (!answer) return std::unexpected(answer.error());
    auto reading = parse_payload(*answer, account_name);
    if (!reading) return reading;
    reading->source = "GitHub Copilot API";
    return reading;
}

}  // namespace oauth::copilot
