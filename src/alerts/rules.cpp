/*
 * Decides which notifications a new reading calls for, by comparing it with the windows stored on
 * the connection. notices_for walks the new windows and applies three independent rules, each
 * switched by the connection's alert settings. Nothing is remembered here: the same event can be
 * returned for reading after reading, and its key, built from the connection, window and period,
 * is what lets the caller drop repeats. The connection must therefore still hold the earlier
 * windows when this runs.
 */
#include "alerts/rules.hpp"

#include "messages/messages.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace alerts {

namespace {

using namespace std::chrono_literals;

constexpr int low_threshold = 20;         // percent left, included
constexpr auto soon = 1800s;              // reset within, included
constexpr auto due_margin = 60s;          // a previous reset this close counts as come
constexpr auto moved_forward = 30s;       // a reset time this much later is a new period
constexpr double usage_fall = 5;          // or usage fell by this many points

using Params = std::vector<std::pair<std::string_view, std::string>>;

// Absent text and text that does not parse give the same empty result, so the rules treat both as
// having no reset time.
std::optional<support::Timestamp> reset_time(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return support::parse_rfc3339(*text);
}

// The previous window with the same key, when the new one shows that its reset came.
const model::QuotaWindow* reset_came(const std::vector<model::QuotaWindow>& before, const model::QuotaWindow& window,
                                     support::Timestamp now) {
    // A window whose key was not in the earlier reading has nothing to be compared with, so it
    // cannot report a reset. The returned pointer refers into `before` and lasts only as long as
    // that vector is unchanged.
    const auto previous = std::ranges::find(before, window.key, &model::QuotaWindow::key);
    if (previous == before.end()) return nullptr;
    // With a previous reset at 12:00:00, a reading at 11:59:00 is 60 s early and goes on to the
    // tests below; one at 11:58:59 is 61 s early and stops here.
    const auto previous_reset = reset_time(previous->resets_at);
    // Reset times come from answers: their differences saturate rather than overflow.
    if (!previous_reset || support::saturating_difference(*previous_reset, now) > due_margin) return nullptr;
    if (const auto reset = reset_time(window.resets_at);
        reset && support::saturating_difference(*reset, *previous_reset) >= moved_forward)
        return &*previous;
    // Reached when the new reset time is missing or has not moved far enough. Usage going from 80
    // to 75 counts as a reset, from 80 to 76 does not.
    return window.used_percent + usage_fall <= previous->used_percent ? &*previous : nullptr;
}

}  // namespace

std::string_view provider_name(model::Provider provider) {
    switch (provider) {
        case model::Provider::Claude: return "Claude";
        case model::Provider::Codex: return "Codex";
        case model::Provider::GeminiCli: return "Gemini";
        case model::Provider::Copilot: return "Copilot";
        case model::Provider::Cursor: return "Cursor";
    }
    return "Claude";
}

std::string account_name(const model::ProviderConnection& connection) {
    if (connection.custom_label) return *connection.custom_label;
    if (connection.identity && connection.identity->display_name) return *connection.identity->display_name;
    return connection.label;
}

std::string period_of(const std::optional<std::string>& resets_at, support::Timestamp now) {
    // Cutting to the minute keeps the key steady when a provider's reset time shifts by seconds:
    // 14:05:10 and 14:05:40 give one period. Without a reset time the key changes with the UTC
    // date, so the event may fire again the next day.
    if (const auto reset = reset_time(resets_at)) return support::format_rfc3339_minute(*reset);
    return support::format_date(now);
}

std::vector<Notice> notices_for(const model::ProviderConnection& connection, const model::QuotaReading& reading,
                                support::Timestamp now, std::string_view language) {
    const std::string provider(provider_name(connection.provider));
    const std::string account = account_name(connection);
    const auto text = [&](std::string_view key, const Params& params) { return messages::t(language, key, params); };
    const auto& on = connection.alerts;

    std::vector<Notice> notices;
    for (const auto& window : reading.windows) {
        const std::string period = period_of(window.resets_at, now);

        // A used percent that is not a number leaves `remaining` NaN, which is never low.
        const double remaining = std::clamp(100.0 - window.used_percent, 0.0, 100.0);
        // The bound is inclusive: 80 used leaves 20 and raises the notice. The threshold is part
        // of the key, so a changed threshold does not collide with claims made under the old one.
        if (on.low_quota && remaining <= low_threshold) {
            notices.push_back(
                {fmt::format("low:{}:{}:{}:{}", connection.id, window.key, period, low_threshold), "low_quota",
                 text("Notifications.LowQuotaTitle", {{"provider", provider}}),
                 text("Notifications.LowQuotaBody",
                      {{"account", account}, {"percent", fmt::format("{:.0f}", remaining)}, {"window", window.label}})});
        }

        const auto reset = reset_time(window.resets_at);
        // A missing reset time becomes zero, which the `until > 0s` test rejects along with resets
        // already past.
        const auto until = reset ? support::saturating_difference(*reset, now) : 0s;
        if (on.reset_soon && until > 0s && until <= soon) {
            // Whole minutes are rounded down but not below one: 1799 s reads as 29 minutes, and 30
            // s as 1 instead of 0.
            const auto minutes = std::max<long long>(1, std::chrono::floor<std::chrono::minutes>(until).count());
            notices.push_back(
                {fmt::format("reset_soon:{}:{}:{}", connection.id, window.key, period), "reset_soon",
                 text("Notifications.ResetSoonTitle", {{"provider", provider}}),
                 messages::t_plural(language, "Notifications.ResetSoonBody", minutes,
                                    {{"window", window.label}, {"account", account}})});
        }

        // This skips the rest of the loop body, so a rule added below it would also depend on the
        // reset_happened setting.
        if (!on.reset_happened) continue;
        if (const auto* previous = reset_came(connection.windows, window, now)) {
            // The key names the period that ended, not the one that began: a move from 12:00 to
            // 17:00 is filed under 12:00.
            notices.push_back(
                {fmt::format("reset_happened:{}:{}:{}", connection.id, window.key, period_of(previous->resets_at, now)),
                 "reset_happened", text("Notifications.ResetHappenedTitle", {{"provider", provider}}),
                 text("Notifications.ResetHappenedBody", {{"window", window.label}, {"account", account}})});
        }
    }
    return notices;
}

}  // namespace alerts
