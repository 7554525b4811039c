/*
 * Builds the JSON objects that the page receives, from the smallest record up to the whole
 * dashboard. Nested records go through the same set of `to_json` overloads, lists through the
 * template in the header, and `write` turns the result into text. Members appear in the order they
 * are assigned, so moving a line changes the output. Some flags and lists are written only when
 * set or filled, so whoever reads them must take a missing member as false or empty.
 */
#include "model/json_forms.hpp"

#include <cmath>

namespace model {

namespace {

json::Ordered real(double value) {
    // JSON has no form for NaN or infinity, so they become null. A `used` of NaN is thus written
    // as null, while an absent `used` has no member at all.
    return std::isfinite(value) ? json::Ordered(value) : json::Ordered(nullptr);
}

}  // namespace

json::Ordered to_json(const QuotaAmount& amount) {
    // Starting from an explicit object matters when no member is set: a default-constructed JSON
    // value is null, not {}.
    json::Ordered out = json::Ordered::object();
    if (amount.used) out["used"] = real(*amount.used);
    out["total"] = real(amount.total);
    if (amount.unit) out["unit"] = *amount.unit;
    if (amount.overage) out["overage"] = real(*amount.overage);
    return out;
}

json::Ordered to_json(const QuotaWindow& window) {
    json::Ordered out = json::Ordered::object();
    out["key"] = window.key;
    out["label"] = window.label;
    out["usedPercent"] = real(window.used_percent);
    if (window.resets_at) out["resetsAt"] = *window.resets_at;
    // Written only when true. An ordinary window without reset time or amount has just `key`,
    // `label` and `usedPercent`.
    if (window.unlimited) out["unlimited"] = true;
    if (window.amount) out["amount"] = to_json(*window.amount);
    if (window.paid) out["paid"] = true;
    return out;
}

json::Ordered to_json(const ResetCredit& credit) {
    json::Ordered out = json::Ordered::object();
    // The member names here are the ones `read_reset_credit` looks up, so a rename has to be made
    // in both places.
    out["id"] = credit.id;
    if (credit.title) out["title"] = *credit.title;
    if (credit.granted_at) out["grantedAt"] = *credit.granted_at;
    if (credit.expires_at) out["expiresAt"] = *credit.expires_at;
    return out;
}

json::Ordered to_json(const RemoteIdentity& identity) {
    json::Ordered out = json::Ordered::object();
    if (identity.provider_user_id) out["providerUserId"] = *identity.provider_user_id;
    if (identity.display_name) out["displayName"] = *identity.display_name;
    if (identity.plan) out["plan"] = *identity.plan;
    return out;
}

json::Ordered to_json(const ConnectionAlerts& alerts) {
    json::Ordered out = json::Ordered::object();
    // All three flags are written even when false, because `read_connection_alerts` treats a
    // missing one as an error.
    out["lowQuota"] = alerts.low_quota;
    out["resetSoon"] = alerts.reset_soon;
    out["resetHappened"] = alerts.reset_happened;
    return out;
}

json::Ordered to_json(const AutoPingState& state) {
    json::Ordered out = json::Ordered::object();
    // Members are named one by one, so a field added to `AutoPingState` stays off the page until
    // it gets a line here.
    out["enabled"] = state.enabled;
    if (state.last_ping_at) out["lastPingAt"] = *state.last_ping_at;
    if (state.last_error) out["lastError"] = *state.last_error;
    return out;
}

json::Ordered to_json(const TraySummary& summary) {
    json::Ordered out = json::Ordered::object();
    out["connectionId"] = summary.connection_id;
    out["windowKey"] = summary.window_key;
    return out;
}

json::Ordered to_json(const AppSettings& settings) {
    json::Ordered out = json::Ordered::object();
    out["showMenuBarItem"] = settings.show_menu_bar_item;
    if (settings.tray_summary) out["traySummary"] = to_json(*settings.tray_summary);
    out["updateChannel"] = std::string(to_text(settings.update_channel));
    out["telemetryEnabled"] = settings.telemetry_enabled;
    return out;
}

json::Ordered to_json(const ProviderConnection& c) {
    json::Ordered out = json::Ordered::object();
    out["id"] = c.id;
    // Goes through `stored_provider_key` because `provider` keeps its default for a row with an
    // unknown provider, which would otherwise be sent as "claude".
    out["provider"] = std::string(stored_provider_key(c));
    out["label"] = c.label;
    out["sourceLocator"] = c.source_locator;
    out["enabled"] = c.enabled;
    out["status"] = std::string(to_text(c.status));
    out["source"] = c.source;
    if (c.last_updated_at) out["lastUpdatedAt"] = *c.last_updated_at;
    if (c.last_error) out["lastError"] = *c.last_error;
    if (c.custom_label) out["customLabel"] = *c.custom_label;
    if (c.identity) out["identity"] = to_json(*c.identity);
    out["alerts"] = to_json(c.alerts);
    out["autoPing"] = to_json(c.auto_ping);
    // Windows are written even when there are none, as an empty array; the two lists below are
    // left out when empty.
    out["windows"] = to_json(c.windows);
    // Uses the string overload of `to_json`, which must stay declared above the list template in
    // the header: argument-dependent lookup on `std::string` does not search this namespace.
    if (!c.hidden_windows.empty()) out["hiddenWindows"] = to_json(c.hidden_windows);
    if (!c.reset_credits.empty()) out["resetCredits"] = to_json(c.reset_credits);
    return out;
}

json::Ordered to_json(const DashboardState& state) {
    json::Ordered out = json::Ordered::object();
    out["mode"] = "native";
    out["connections"] = to_json(state.connections);
    if (state.refreshed_at) out["refreshedAt"] = *state.refreshed_at;
    out["settings"] = to_json(state.settings);
    return out;
}

}  // namespace model
