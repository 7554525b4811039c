/*
 * Decides after a successful reading whether to send a provider request, then sends it and records
 * the outcome. The decision compares the fresh reading with the connection as stored before it and
 * writes nothing itself; the last function does the sending and storing. Claude is pinged when its
 * session shows no reset time, Codex when its reset time has changed.
 */
#include "auto_ping/decision.hpp"

#include "auto_ping/request.hpp"
#include "auto_ping/rules.hpp"

namespace auto_ping {

namespace {

Step decide_claude(const model::ProviderConnection& connection, const model::QuotaReading& reading,
                   const model::QuotaWindow& session, support::Timestamp now) {
    // A session window with a reset time is running: only remember it.
    if (session.resets_at) return Observe{*session.resets_at};
    if (claude_ping_blocked(connection, reading, session, now)) return std::monostate{};
    // There is no reset time to record here, so the current minute's key serves as both the reset
    // key and the observation.
    const std::string key = minute_key(now);
    return Ping{key, key};
}

Step decide_codex(const model::ProviderConnection& connection, const model::QuotaReading& reading,
                  const model::QuotaWindow& session, support::Timestamp now) {
    if (!session.resets_at) return std::monostate{};
    const std::string& reset = *session.resets_at;
    const auto& state = connection.auto_ping;
    // With no earlier reset, or one that does not parse, there is nothing to compare, so this
    // reading becomes the baseline without a request.
    if (!state.observed_reset_at || !support::parse_rfc3339(*state.observed_reset_at)) return Observe{reset};
    // The change stays pending until the cooldown ends.
    if (in_failure_cooldown(connection, now)) return std::monostate{};
    // Say 10:00 is stored and the reading says 15:00: if this gives a key other than the last one
    // used, a ping may follow, and its success stores 15:00 as the next baseline.
    const auto key = ping_reset_key(*state.observed_reset_at, reset);
    if (!key || key == state.last_reset_key) return Observe{reset};
    // A session at 99 percent can still be pinged, one at 100 cannot. Failing any of these tests
    // moves the observation on, so this change is not retried, unlike the cooldown return above,
    // which leaves it stored as it was.
    if (!pinged_too_recently(connection, now) && session.used_percent < 100 &&
        !has_exhausted_blocking_window(reading.windows, session.key))
        return Ping{*key, reset};
    return Observe{reset};  // the new reset is consumed without a request
}

}  // namespace

Step decide(const model::ProviderConnection& connection, const model::QuotaReading& reading, support::Timestamp now) {
    if (!connection.enabled || !connection.auto_ping.enabled) return std::monostate{};
    const auto* session = session_window(reading.windows);
    if (!session) return std::monostate{};
    switch (connection.provider) {
        case model::Provider::Claude: return decide_claude(connection, reading, *session, now);
        case model::Provider::Codex: return decide_codex(connection, reading, *session, now);
        default: return std::monostate{};
    }
}

void after_reading(const db::Database& database, const oauth::ProviderApi& api, const std::filesystem::path& data_dir,
                   const model::ProviderConnection& connection, const model::QuotaReading& reading,
                   support::Timestamp now) {
    const Step step = decide(connection, reading, now);
    // An empty step matches neither branch, so the stored row stays as it is.
    if (const auto* observe = std::get_if<Observe>(&step)) {
        (void)database.set_auto_ping_observation(connection.id, observe->reset_at);
    } else if (const auto* ping = std::get_if<Ping>(&step)) {
        // A failure keeps the old observation, so the same key comes up again after the cooldown.
        if (auto sent = send(connection, data_dir, api); sent)
            (void)database.save_auto_ping_success(connection.id, ping->reset_key, ping->observed_reset_at);
        else
            (void)database.save_auto_ping_failure(connection.id, sent.error());
    }
}

}  // namespace auto_ping
