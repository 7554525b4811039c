/*
 * Fetches the account's profile and reduces it to an identity, a plan name and an account key. A
 * failed request and an unreadable body both become a null answer, which goes through the same
 * parsing as a good one and leaves the fields empty. The account key is then chosen from whatever
 * the identity holds, so the caller gets one in either case.
 */
#include "oauth/claude/profile.hpp"

#include "oauth/answer_json.hpp"
#include "oauth/claude/api_request.hpp"
#include "oauth/claude/labels.hpp"
#include "oauth/fallback_account.hpp"
#include "oauth/words.hpp"
#include "parse/values.hpp"
#include "support/ascii_case.hpp"

#include <initializer_list>
#include <optional>
#include <string_view>

namespace oauth::claude {

namespace {

// The first of `names` whose member is a text.
std::optional<std::string> first_text(const json::Value* object, std::initializer_list<std::string_view> names) {
    if (!object) return std::nullopt;
    for (const std::string_view name : names) {
        const json::Value* value = parse::member(*object, name);
        // A member of another type, such as a numeric id, is passed over and the next name is
        // tried.
        if (value && value->is_string()) return value->get<std::string>();
    }
    return std::nullopt;
}

std::string plan_of_tier(const std::string& tier_text) {
    const std::string tier = support::ascii_lower(tier_text);
    struct Rule { std::string_view part; std::string_view plan; };
    // The first match wins, so the longer "max_20x" and "max_5x" must stand before "max", which
    // both contain: "default_claude_max_20x" gives "Max 20x".
    for (const Rule& rule : {Rule{"max_20x", "Max 20x"}, Rule{"max_5x", "Max 5x"}, Rule{"max", "Max"},
                             Rule{"pro", "Pro"}, Rule{"team", "Team"}, Rule{"enterprise", "Enterprise"}})
        if (tier.find(rule.part) != std::string::npos) return std::string(rule.plan);
    // Must come before the prefix is removed, or "default_claude_ai" would end up as "Ai".
    if (tier == "default_claude_ai" || tier.ends_with("_free")) return "Free";
    std::string_view rest = tier;
    constexpr std::string_view prefix = "default_claude_";
    while (rest.starts_with(prefix)) rest.remove_prefix(prefix.size());
    // A tier no rule knows still gets a readable name: "default_claude_foo_bar" becomes "Foo Bar".
    return title_case(rest);
}

std::optional<std::string> plan_of(const json::Value* organization) {
    if (!organization) return std::nullopt;
    if (auto tier = first_text(organization, {"rate_limit_tier"})) return plan_of_tier(*tier);
    // Reached only when the tier is absent or not a text.
    if (auto kind = first_text(organization, {"billing_type", "organization_type"})) return title_case(*kind);
    return std::nullopt;
}

json::Value profile_answer(const ProviderApi& api, const support::SecretText& token) {
    const auto response = api.http.send(api_get(api, "/api/oauth/profile", token));
    if (!response || !response->ok()) return nullptr;
    return parse_answer(response->body).value_or(nullptr);
}

}  // namespace

model::RemoteIdentity parse_profile(const json::Value& answer) {
    const json::Value* account = parse::member(answer, "account");
    model::RemoteIdentity identity;
    identity.provider_user_id = first_text(account, {"uuid", "id"});
    identity.display_name = first_text(account, {"email", "display_name", "full_name"});
    identity.plan = plan_of(parse::member(answer, "organization"));
    return identity;
}

Profile profile(const ProviderApi& api, const support::SecretText& token) {
    Profile out{parse_profile(profile_answer(api, token)), {}};
    if (out.identity.provider_user_id)
        out.account = *out.identity.provider_user_id;
    else if (out.identity.display_name)
        out.account = *out.identity.display_name;
    else
        out.account = fallback_account_key();
    return out;
}

}  // namespace oauth::claude
