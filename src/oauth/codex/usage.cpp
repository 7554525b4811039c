/*
 * Asks the ChatGPT backend for the account's usage and turns the answer into a quota reading.
 * fetch_usage sends the request and hands the decoded JSON to parse_usage, which finds the
 * rate-limit object, lets add_window append up to two windows, and then adds a credits window and
 * the plan. Credits are looked at only once a rate-limit window has been found, so an answer with
 * credits alone is a failure. One timestamp is passed down through the parse, so relative reset
 * times in both windows count from the same moment.
 */
#include "oauth/codex/usage.hpp"

#include "oauth/codex/backend.hpp"
#include "oauth/codex/plan_label.hpp"
#include "oauth/percent.hpp"
#include "parse/values.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

namespace oauth::codex {

namespace {

constexpr std::string_view source_text = "ChatGPT subscription API";

// A member that is present but not an object gives null just like a missing one, which is what
// lets add_window move on to its second name.
const json::Value* object_member(const json::Value& object, std::string_view name) {
    const json::Value* value = parse::member(object, name);
    return value && value->is_object() ? value : nullptr;
}

// The length in seconds wins when it reads as a number: 18000 gives 300 minutes. Otherwise
// "window_minutes" is taken as it stands.
std::optional<double> window_minutes(const json::Value& window) {
    if (auto seconds = parse::number(parse::member(window, "limit_window_seconds"))) return *seconds / 60.0;
    return parse::number(parse::member(window, "window_minutes"));
}

std::string window_label(std::optional<double> minutes, std::string_view default_label) {
    // A NaN length fails both comparisons and keeps the default.
    if (minutes && *minutes >= 10000) return "Weekly";
    // The hours are rounded, halves upward: 300 minutes give "Session (5h)" and 90 give "Session
    // (2h)". A full week is 10080 minutes and has already left through the branch above. A shorter
    // or unknown length falls through to the default.
    if (minutes && *minutes >= 60)
        return fmt::format("Session ({}h)", static_cast<long long>(std::round(*minutes / 60.0)));
    return std::string(default_label);
}

// `now` plus whole seconds, or none beyond the nanosecond time range.
std::optional<std::string> seconds_from(support::Timestamp now, double seconds) {
    // This has to come before the cast below, because converting NaN or an infinity to an integer
    // is undefined.
    if (!std::isfinite(seconds)) return std::nullopt;
    const double whole = std::trunc(seconds);
    // 9.2e9 seconds are 9.2e18 nanoseconds, just under the 64-bit limit of about 9.22e18. Within
    // this bound neither the cast nor the multiplication can overflow, so only the addition to
    // `now` needs the checked form.
    if (std::fabs(whole) > 9.2e9) return std::nullopt;
    std::int64_t sum = 0;
    if (__builtin_add_overflow(now.time_since_epoch().count(), static_cast<std::int64_t>(whole) * 1'000'000'000, &sum))
        return std::nullopt;
    return support::format_rfc3339(support::Timestamp{std::chrono::nanoseconds{sum}});
}

std::optional<std::string> window_reset(const json::Value& window, support::Timestamp now) {
    // The order is the precedence: the two absolute times come before the relative one.
    for (std::string_view name : {"reset_at", "resets_at", "reset_after_seconds"}) {
        const json::Value* value = parse::member(window, name);
        if (!value) continue;
        // The first member present decides, even a null one.
        auto reset = parse::reset_time(value);
        // A "reset_after_seconds" that reset_time cannot read ends here with no reset. One that it
        // can read is read again as a number, because its value is a distance from `now` and not a
        // point in time.
        if (!reset || name != "reset_after_seconds") return reset;
        const auto seconds = parse::number(value);
        return seconds ? seconds_from(now, *seconds) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<model::QuotaWindow> credits_window(const json::Value& answer) {
    const json::Value* credits = object_member(answer, "credits");
    if (!credits) return std::nullopt;
    const json::Value* has_credits = parse::member(*credits, "has_credits");
    // Only the JSON value true counts; a missing, null or otherwise typed "has_credits" gives no
    // credits window.
    if (!has_credits || *has_credits != json::Value(true)) return std::nullopt;

    // A balance that is no finite number counts as none, so no NaN total is stored.
    double balance = parse::number(parse::member(*credits, "balance")).value_or(0);
    if (!std::isfinite(balance)) balance = 0;

    bool limit_reached = false;
    const json::Value* overage = parse::member(*credits, "overage_limit_reached");
    // A true "overage_limit_reached" settles the matter. In every other case, a present false
    // included, "spend_control" is asked as well.
    if (overage && *overage == json::Value(true)) {
        limit_reached = true;
    } else if (const json::Value* spend = object_member(answer, "spend_control")) {
        const json::Value* reached = parse::member(*spend, "reached");
        if (reached && reached->is_boolean()) limit_reached = reached->get<bool>();
    }

    model::QuotaWindow window;
    window.key = "credits";
    window.label = "Credits";
    // Credits carry no percentage, so the window is either untouched or used up: a balance of 12.5
    // gives 0, while a balance of 0, or a limit reached at 12.5, gives 100.
    window.used_percent = balance <= 0 || limit_reached ? 100 : 0;
    window.paid = true;
    window.amount = model::QuotaAmount{.used = std::nullopt, .total = balance, .unit = "USD", .overage = std::nullopt};
    return window;
}

}  // namespace

void add_window(const json::Value& rate_limit, std::string_view first_name, std::string_view second_name,
                std::string_view key, std::string_view default_label, std::vector<model::QuotaWindow>& windows,
                support::Timestamp now) {
    const json::Value* window = object_member(rate_limit, first_name);
    if (!window) window = object_member(rate_limit, second_name);
    if (!window) return;

    // "percent_used" is read only when "used_percent" is absent. A "used_percent" that is present
    // but not numeric drops the window without an error; parse_usage notices if none is left.
    const json::Value* used = parse::member(*window, "used_percent");
    if (!used) used = parse::member(*window, "percent_used");
    const auto used_percent = parse::number(used);
    if (!used_percent) return;

    model::QuotaWindow out;
    out.key = std::string(key);
    out.label = window_label(window_minutes(*window), default_label);
    out.used_percent = clamp_percent(*used_percent);
    out.resets_at = window_reset(*window, now);
    windows.push_back(std::move(out));
}

Result<model::QuotaReading> parse_usage(const json::Value& answer, support::Timestamp now) {
    const json::Value* rate_limit = parse::member(answer, "rate_limit");
    // The plural name replaces only a missing member. A "rate_limit" that is present but no object
    // is not replaced and fails below.
    if (!rate_limit) rate_limit = parse::member(answer, "rate_limits");
    if (!rate_limit || !rate_limit->is_object()) return fail("Codex returned no rate limit data.");

    model::QuotaReading reading;
    reading.source = std::string(source_text);
    add_window(*rate_limit, "primary_window", "primary", "primary", "Session (5h)", reading.windows, now);
    add_window(*rate_limit, "secondary_window", "secondary", "secondary", "Weekly", reading.windows, now);
    // One window out of two is enough. This check has to precede the credits, which would
    // otherwise make the list non-empty.
    if (reading.windows.empty()) return fail("Codex returned no active quota windows.");

    if (auto credits = credits_window(answer)) reading.windows.push_back(std::move(*credits));
    const json::Value* plan = parse::member(answer, "plan_type");
    if (plan && plan->is_string()) reading.identity = model::RemoteIdentity{.plan = plan_label(plan->get<std::string>())};
    return reading;
}

Result<model::QuotaReading> parse_usage(const json::Value& answer) {
    // The system clock's own tick differs between standard libraries, so the time is brought to
    // the nanoseconds that a Timestamp holds.
    return parse_usage(answer,
                       std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

Outcome<model::QuotaReading> fetch_usage(const ProviderApi& api, const credentials::Credentials& credentials) {
    const auto request = backend_request(net::Request::get(api.endpoints.chatgpt + "/backend-api/wham/usage"), credentials);
    auto answer = backend_json(api, request, "Codex returned invalid quota data.");
    if (!answer) return std::unexpected(answer.error());
    return parse_usage(*answer);
}

}  // namespace oauth::codex
