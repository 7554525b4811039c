/*
 * Writes the status records as JSON objects for the page. The overload for the whole status builds
 * its parts with the other three. Members come out in the order they are assigned, so moving a
 * line here changes the JSON text.
 */
#include "codex_resets/status.hpp"

namespace codex_resets {

json::Ordered to_json(const ResetNews& news) {
    json::Ordered out = json::Ordered::object();
    out["id"] = news.id;
    out["announcedAt"] = news.announced_at;
    out["resetType"] = news.reset_type;
    out["text"] = news.text;
    if (news.source_url) out["sourceUrl"] = *news.source_url;
    return out;
}

json::Ordered to_json(const ResetWatch& watch) {
    json::Ordered out = json::Ordered::object();
    out["level"] = watch.level;
    // The test asks whether a value is present, not whether it is above zero: a chance of 0 is
    // written as 0.
    if (watch.reset_chance_percent) out["resetChancePercent"] = *watch.reset_chance_percent;
    out["forecastWindow"] = watch.forecast_window;
    out["observedAt"] = watch.observed_at;
    out["expiresAt"] = watch.expires_at;
    out["text"] = watch.text;
    if (watch.source_url) out["sourceUrl"] = *watch.source_url;
    return out;
}

json::Ordered to_json(const ResetStats& stats) {
    json::Ordered out = json::Ordered::object();
    out["total"] = stats.total;
    if (stats.last_reset_at) out["lastResetAt"] = *stats.last_reset_at;
    // Zero days is a value as well and is written; only an absent count leaves the member out.
    if (stats.days_since_last) out["daysSinceLast"] = *stats.days_since_last;
    if (stats.avg_interval_days) out["avgIntervalDays"] = *stats.avg_interval_days;
    return out;
}

json::Ordered to_json(const CodexResetsStatus& status) {
    json::Ordered out = json::Ordered::object();
    if (status.latest_reset) out["latestReset"] = to_json(*status.latest_reset);
    if (status.active_watch) out["activeWatch"] = to_json(*status.active_watch);
    // Always written, unlike the two sections above; with nothing known it is {"total":0}.
    out["stats"] = to_json(status.stats);
    out["siteUrl"] = status.site_url;
    out["fetchedAt"] = status.fetched_at;
    return out;
}

}  // namespace codex_resets
