/*
 * Lists the reset credits of a Codex account and redeems one of them. Both requests take the same
 * path through backend_request and backend_json, and a failure is passed on as its text alone.
 * Listing is lenient and drops elements it cannot use, while redeeming demands an explicit sign of
 * acceptance in the answer.
 */
#include "oauth/codex/reset_credits.hpp"

#include "oauth/codex/backend.hpp"
#include "parse/values.hpp"
#include "support/uuid.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace oauth::codex {

namespace {

std::optional<std::string> text_of(const json::Value* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// A credit with a status other than "available" has been spent or withdrawn;
// one without a readable status is kept.
bool available(const json::Value& element) {
    const json::Value* status = parse::member(element, "status");
    return !status || !status->is_string() || status->get_ref<const std::string&>() == "available";
}

// A missing expiry sorts before a present one, and two missing ones count as equal, which keeps
// this a valid strict ordering for the sort. Byte order matches time order as long as the texts
// share one format and time zone.
bool expires_before(const model::ResetCredit& a, const model::ResetCredit& b) {
    if (!a.expires_at || !b.expires_at) return !a.expires_at && b.expires_at;
    return *a.expires_at < *b.expires_at;  // byte order
}

// Either of two signs is enough: a credit object with the status "redeemed", or a "windows_reset"
// member, whose value is not examined.
bool accepted(const json::Value& answer) {
    const json::Value* credit = parse::member(answer, "credit");
    const json::Value* status = credit && credit->is_object() ? parse::member(*credit, "status") : nullptr;
    if (status && status->is_string() && status->get_ref<const std::string&>() == "redeemed") return true;
    return parse::member(answer, "windows_reset") != nullptr;
}

}  // namespace

std::vector<model::ResetCredit> parse_reset_credits(const json::Value& answer) {
    std::vector<model::ResetCredit> credits;
    const json::Value* list = parse::member(answer, "credits");
    if (!list || !list->is_array()) return credits;
    for (const json::Value& element : *list) {
        if (!available(element)) continue;
        // The id is required because consume_reset_credit names the credit by it. The title and
        // both times may be absent.
        auto id = text_of(parse::member(element, "id"));
        if (!id) continue;
        credits.push_back(model::ResetCredit{
            .id = std::move(*id),
            .title = text_of(parse::member(element, "title")),
            .granted_at = parse::reset_time(parse::member(element, "granted_at")),
            .expires_at = parse::reset_time(parse::member(element, "expires_at")),
        });
    }
    // The stable sort leaves credits with equal expiry, or with none, in the order of the answer.
    std::ranges::stable_sort(credits, expires_before);
    return credits;
}

Result<std::vector<model::ResetCredit>> fetch_reset_credits(const ProviderApi& api,
                                                            const credentials::Credentials& credentials) {
    const auto request =
        backend_request(net::Request::get(api.endpoints.chatgpt + std::string(reset_credits_path)), credentials);
    auto answer = backend_json(api, request, "Codex returned invalid reset credit data.");
    // Only the text of the failure fits into a Result, so the rest of the Failure is dropped here.
    if (!answer) return fail(std::move(answer.error().text));
    return parse_reset_credits(*answer);
}

Result<void> consume_reset_credit(const ProviderApi& api, const credentials::Credentials& credentials,
                                  std::string_view credit_id) {
    json::Ordered body = json::Ordered::object();
    body["credit_id"] = std::string(credit_id);
    // A new id each time: a repeated attempt is a new redemption, not a replay.
    body["redeem_request_id"] = support::uuid_v4();
    auto request = backend_request(
        net::Request::post(api.endpoints.chatgpt + std::string(reset_credits_path) + "/consume"), credentials);
    // The body is added after the headers, just before sending; backend_json takes the request as
    // const and sends it as it stands.
    request.json(body);
    auto answer = backend_json(api, request, "Codex returned an invalid reset response.");
    if (!answer) return fail(std::move(answer.error().text));
    // A successful HTTP status with valid JSON is not proof of a redemption, so an answer without
    // either sign is reported as a failure.
    if (!accepted(*answer)) return fail("Codex did not accept the reset credit.");
    return {};
}

}  // namespace oauth::codex
