/*
 * Reads a Cursor quota from the web dashboard in two requests that share one cookie. read_usage
 * builds the cookie, fetches the usage summary and has parse_usage_summary turn it into a reading;
 * the second request only fills in the identity. dashboard_json carries both requests and turns
 * transport, status and parse failures into failure texts.
 */
#include "oauth/cursor/dashboard.hpp"

#include "net/user_agent.hpp"
#include "oauth/answer_json.hpp"
#include "oauth/cursor/cookie.hpp"
#include "oauth/cursor/usage_summary.hpp"
#include "oauth/http_failure.hpp"
#include "parse/values.hpp"

#include <string>

namespace oauth::cursor {

Outcome<json::Value> dashboard_json(const ProviderApi& api, std::string_view url_path, std::string_view cookie,
                                    std::string_view invalid_message) {
    auto request = net::Request::get(api.endpoints.cursor_web + std::string(url_path));
    request.header("Accept", "application/json")
        .header("User-Agent", net::own_user_agent)
        .sensitive_header("Cookie", std::string(cookie));
    // The access token follows the user id in the cookie; an answer may quote it alone.
    constexpr std::string_view after_user = "%3A%3A";
    // For a cookie ending in "user_1%3A%3Aabc" the added secret is "abc". A cookie without the
    // separator adds none.
    if (const auto at = cookie.rfind(after_user); at != std::string_view::npos)
        request.secrets.emplace_back(std::string(cookie.substr(at + after_user.size())));
    const auto response = api.http.send(request);
    if (!response) return fail("Cursor could not be reached.");
    // Tested before the general status check, so these two statuses give our own words and no HTTP
    // failure text.
    if (response->status == 401 || response->status == 403) return fail("The Cursor login expired. Sign in again.");
    // An unreadable body arrives empty, which is how it is judged.
    if (!response->ok()) return std::unexpected(answer_failure("Cursor", request, *response));
    auto answer = parse_answer(response->body);
    if (!answer) return fail(std::string(invalid_message));
    return std::move(*answer);
}

Outcome<model::QuotaReading> read_usage(const ProviderApi& api, const credentials::Credentials& credentials) {
    const auto cookie = cookie_header(credentials);
    if (!cookie) return std::unexpected(cookie.error());
    auto summary = dashboard_json(api, "/api/usage-summary", cookie->reveal(), "Cursor returned invalid quota data.");
    if (!summary) return std::unexpected(summary.error());
    auto reading = parse_usage_summary(*summary);
    if (!reading) return reading;

    // The account only adds the e-mail; its failures are not the reading's.
    const auto account = dashboard_json(api, "/api/auth/me", cookie->reveal(), "");
    if (!account) return reading;
    const json::Value* email = parse::member(*account, "email");
    if (!email || !email->is_string()) return reading;
    // The summary sets an identity only when it names a plan, so one may have to be made here. An
    // existing one keeps its plan.
    if (!reading->identity) reading->identity.emplace();
    reading->identity->display_name = email->get<std::string>();
    reading->identity->provider_user_id = credentials.account_id;
    return reading;
}

}  // namespace oauth::cursor
