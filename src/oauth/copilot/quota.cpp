/*
 * Reads Copilot's quota answer into windows for premium requests, chat and completions.
 * parse_payload settles what the windows share, the reset time and the billing mode, and calls
 * add_snapshot once per kind. add_snapshot skips a snapshot it cannot use instead of failing, so
 * parse_payload fails only when no window came out at all. Percentages and amounts are worked out
 * from whichever members the snapshot has.
 */
#include "oauth/copilot/quota.hpp"

#include "oauth/copilot/plan.hpp"
#include "oauth/finite_number.hpp"
#include "oauth/percent.hpp"
#include "parse/values.hpp"

#include <algorithm>
#include <cmath>

namespace oauth::copilot {

namespace {

// Strict on purpose of type: the text "true" or the number 1 does not count.
bool is_true(const json::Value* value) { return value && value->is_boolean() && value->get<bool>(); }

}  // namespace

void add_snapshot(const json::Value& snapshots, std::string_view name, std::string_view label,
                  std::string_view unit, const std::optional<std::string>& resets_at,
                  std::vector<model::QuotaWindow>& windows) {
    const json::Value* snapshot = parse::member(snapshots, name);
    if (!snapshot || !snapshot->is_object() || snapshot->empty()) return;

    const bool unlimited = is_true(parse::member(*snapshot, "unlimited"));
    const std::optional<double> entitlement = finite_number(parse::member(*snapshot, "entitlement"));
    // An entitlement of zero or less means there is no quota to show. Unlimited snapshots are
    // exempt, since their entitlement is not used.
    if (!unlimited && entitlement && *entitlement <= 0) return;

    model::QuotaWindow window;
    window.key = std::string(name);
    window.label = std::string(label);
    // An unlimited window is appended with just its key, label and flag; percentage, amount and
    // reset keep their defaults.
    if (unlimited) {
        window.unlimited = true;
        windows.push_back(std::move(window));
        return;
    }

    // A "remaining" that is present but not numeric does not fall back.
    const json::Value* remaining_member = parse::member(*snapshot, "remaining");
    const std::optional<double> remaining =
        finite_number(remaining_member ? remaining_member : parse::member(*snapshot, "quota_remaining"));

    std::optional<double> percent_remaining = finite_number(parse::member(*snapshot, "percent_remaining"));
    // A percentage given by GitHub is preferred. Without one, both numbers are needed: 75
    // remaining of 300 give 25, hence 75 percent used.
    if (!percent_remaining) {
        if (!entitlement || !remaining) return;
        percent_remaining = *remaining / *entitlement * 100.0;  // entitlement is above 0 here
    }
    window.used_percent = clamp_percent(100.0 - *percent_remaining);
    window.resets_at = resets_at;

    // The used amount is taken from the most direct source: "credits_used", else the difference,
    // else the percentage. With an entitlement of 300, 75 remaining give 225, while 40 percent
    // remaining alone gives 180. Without an entitlement the window shows a percentage but no
    // amount.
    if (entitlement) {
        double used = 0;
        if (const auto credits_used = finite_number(parse::member(*snapshot, "credits_used")))
            used = *credits_used;
        else if (remaining)
            used = *entitlement - *remaining;
        else
            used = *entitlement * (100.0 - *percent_remaining) / 100.0;
        model::QuotaAmount amount;
        // More remaining than entitled, such as 310 of 300, would give -10 and is stored as 0.
        amount.used = std::round(std::max(used, 0.0));  // halves away from zero
        amount.total = *entitlement;
        amount.unit = std::string(unit);
        const std::optional<double> overage = finite_number(parse::member(*snapshot, "overage_count"));
        // A count of 0 is kept only where overage is permitted; a count above 0 is kept either
        // way.
        if (overage && (is_true(parse::member(*snapshot, "overage_permitted")) || *overage > 0))
            amount.overage = overage;
        window.amount = std::move(amount);
    }
    windows.push_back(std::move(window));
}

Result<model::QuotaReading> parse_payload(const json::Value& answer, std::string_view account_name) {
    if (!answer.is_object()) return fail("GitHub Copilot returned an invalid quota object.");
    const json::Value* snapshots = parse::member(answer, "quota_snapshots");
    if (!snapshots || !snapshots->is_object() || snapshots->empty())
        return fail("GitHub Copilot returned no quota snapshots.");

    // The UTC member wins whenever it is present, even when it reads as no time.
    std::optional<std::string> resets_at;
    if (const json::Value* utc = parse::member(answer, "quota_reset_date_utc"))
        resets_at = parse::reset_time(utc);
    else
        resets_at = parse::reset_time(parse::member(answer, "quota_reset_date"));

    const bool token_based = is_true(parse::member(answer, "token_based_billing"));
    std::vector<model::QuotaWindow> windows;
    // Billing mode changes the label and unit but not the key, so the window is still found under
    // the same key after a switch.
    add_snapshot(*snapshots, "premium_interactions", token_based ? "AI Credits" : "Premium",
                 token_based ? "credits" : "requests", resets_at, windows);
    add_snapshot(*snapshots, "chat", "Chat", "messages", resets_at, windows);
    add_snapshot(*snapshots, "completions", "Completions", "completions", resets_at, windows);
    if (windows.empty()) return fail("GitHub Copilot returned no usable subscription quota.");

    model::RemoteIdentity identity;
    // The answer's own account fields are not consulted: the caller's name serves as both id and
    // display name.
    identity.provider_user_id = std::string(account_name);
    identity.display_name = std::string(account_name);
    if (const json::Value* plan = parse::member(answer, "copilot_plan"); plan && plan->is_string())
        identity.plan = plan_label(plan->get_ref<const std::string&>());

    model::QuotaReading reading;
    reading.source = "GitHub CLI + Copilot quota";
    reading.windows = std::move(windows);
    reading.identity = std::move(identity);
    return reading;
}

}  // namespace oauth::copilot
