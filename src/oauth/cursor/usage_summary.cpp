/*
 * Converts the dashboard's usage summary into quota windows. parse_usage_summary works out one
 * reset time and passes it, with a shared list, to helpers that append windows for the section
 * they are given, or nothing. A missing section travels as a null pointer, which the helpers
 * accept. The order of the calls is the order of the windows in the reading.
 */
#include "oauth/cursor/usage_summary.hpp"

#include "oauth/finite_number.hpp"
#include "oauth/percent.hpp"
#include "oauth/words.hpp"
#include "parse/values.hpp"
#include "support/time.hpp"

namespace oauth::cursor {

namespace {

// Passing null through lets lookups be chained: without "individualUsage" its "plan" is null as
// well, and no window follows.
const json::Value* member_of(const json::Value* object, std::string_view name) {
    return object ? parse::member(*object, name) : nullptr;
}

// A missing or non-boolean value is neither false nor true. A plan without "enabled" therefore
// counts as enabled, while on-demand usage without a limit needs an explicit true.
bool is_false(const json::Value* value) { return value && value->is_boolean() && !value->get<bool>(); }
bool is_true(const json::Value* value) { return value && value->is_boolean() && value->get<bool>(); }

// The cycle's end in UTC when it is an RFC 3339 time; any other text as given.
std::optional<std::string> cycle_end(const json::Value& answer) {
    std::optional<std::string> text = parse::reset_time(parse::member(answer, "billingCycleEnd"));
    if (!text) return std::nullopt;
    if (const auto instant = support::parse_rfc3339(*text)) return support::format_rfc3339(*instant);
    return text;
}

// Tries the figures from the most detailed to the least: the two model shares, then the total,
// then used against limit. One share is enough to skip the rest, so a plan never has both share
// windows and a "plan" window.
void add_plan_shares(const json::Value* plan, const std::optional<std::string>& resets_at,
                     std::vector<model::QuotaWindow>& windows) {
    if (!plan || is_false(member_of(plan, "enabled"))) return;
    const auto automatic = finite_number(member_of(plan, "autoPercentUsed"));
    const auto api = finite_number(member_of(plan, "apiPercentUsed"));
    if (automatic) windows.push_back(add_plan_windows(resets_at, "cursor_models", "Cursor Models", *automatic));
    if (api) windows.push_back(add_plan_windows(resets_at, "other_models", "Other Models", *api));
    if (automatic || api) return;

    if (const auto total = finite_number(member_of(plan, "totalPercentUsed"))) {
        windows.push_back(add_plan_windows(resets_at, "plan", "Plan", *total));
        return;
    }
    const auto used = finite_number(member_of(plan, "used"));
    const auto limit = finite_number(member_of(plan, "limit"));
    // 30 used of a limit of 120 gives 25 percent. The test for a limit above 0 keeps the division
    // from meeting zero.
    if (used && limit && *limit > 0)
        windows.push_back(add_plan_windows(resets_at, "plan", "Plan", *used / *limit * 100.0));
}

// With a limit above 0 this becomes an ordinary cents window, and add_cents_window still drops it
// when "enabled" is false. Otherwise an enabled section gives an unlimited paid window, with no
// percentage or amount set.
void add_on_demand(const json::Value* on_demand, const std::optional<std::string>& resets_at,
                   std::vector<model::QuotaWindow>& windows) {
    if (!on_demand) return;
    if (const auto limit = finite_number(member_of(on_demand, "limit")); limit && *limit > 0) {
        add_cents_window(on_demand, "on_demand", "On-demand", resets_at, windows);
        return;
    }
    if (!is_true(member_of(on_demand, "enabled"))) return;
    model::QuotaWindow window;
    window.key = "on_demand";
    window.label = "On-demand";
    window.resets_at = resets_at;
    window.unlimited = true;
    window.paid = true;
    windows.push_back(std::move(window));
}

}  // namespace

// Adds nothing itself, unlike add_cents_window: it returns the window and the caller appends it.
model::QuotaWindow add_plan_windows(const std::optional<std::string>& resets_at, std::string_view key,
                                    std::string_view label, double percent) {
    model::QuotaWindow window;
    window.key = std::string(key);
    window.label = std::string(label);
    window.used_percent = clamp_percent(percent);
    window.resets_at = resets_at;
    return window;
}

void add_cents_window(const json::Value* object, std::string_view key, std::string_view label,
                      const std::optional<std::string>& resets_at, std::vector<model::QuotaWindow>& windows) {
    if (!object || is_false(member_of(object, "enabled"))) return;
    const auto limit = finite_number(member_of(object, "limit"));
    if (!limit || *limit <= 0) return;
    // A missing or unreadable "used" counts as 0, so the window still appears, with its whole
    // limit unspent.
    const double used = finite_number(member_of(object, "used")).value_or(0.0);

    model::QuotaWindow window;
    window.key = std::string(key);
    window.label = std::string(label);
    // Only the percentage is clamped. With a limit of 5000 cents, 1250 used gives 25 percent and
    // 12.5 of 50 USD; 6000 used gives 100 percent, but the amount still says 60 of 50 USD.
    window.used_percent = clamp_percent(used / *limit * 100.0);
    window.resets_at = resets_at;
    window.paid = true;
    model::QuotaAmount amount;  // the dashboard counts cents; windows show dollars
    amount.used = used / 100.0;
    amount.total = *limit / 100.0;
    amount.unit = "USD";
    window.amount = std::move(amount);
    windows.push_back(std::move(window));
}

Result<model::QuotaReading> parse_usage_summary(const json::Value& answer) {
    const std::optional<std::string> resets_at = cycle_end(answer);
    const json::Value* individual = parse::member(answer, "individualUsage");
    const json::Value* team = parse::member(answer, "teamUsage");

    std::vector<model::QuotaWindow> windows;
    add_plan_shares(member_of(individual, "plan"), resets_at, windows);
    add_on_demand(member_of(individual, "onDemand"), resets_at, windows);
    add_cents_window(member_of(individual, "overall"), "overall", "Personal cap", resets_at, windows);
    add_cents_window(member_of(team, "pooled"), "pooled", "Team pool", resets_at, windows);
    // Disabled sections and those without usable numbers append nothing, so an answer made up of
    // them fails here just like an empty one.
    if (windows.empty()) return fail("Cursor returned no active quota windows.");

    model::QuotaReading reading;
    reading.source = "Cursor dashboard API";
    reading.windows = std::move(windows);
    // Without a plan name the reading has no identity at all, and read_usage then makes one if it
    // learns an e-mail.
    if (const json::Value* membership = parse::member(answer, "membershipType");
        membership && membership->is_string() && !membership->get_ref<const std::string&>().empty()) {
        model::RemoteIdentity identity;
        identity.plan = title_words(membership->get_ref<const std::string&>(), "-_ ", false);
        reading.identity = std::move(identity);
    }
    return reading;
}

}  // namespace oauth::cursor
