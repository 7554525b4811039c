/*
 * Decides from stored records, a new reading and a given time whether a connection is due for a
 * refresh and whether a Claude ping must be held back. No clock is read and nothing is changed, so
 * the same input gives the same answer. refresh_due() looks at the windows stored with the
 * connection, while claude_ping_blocked() combines the connection's ping history with the windows
 * of the new reading.
 */
#include "auto_ping/rules.hpp"

#include "support/ascii_case.hpp"

#include <algorithm>
#include <chrono>

namespace auto_ping {

namespace {

using namespace std::chrono_literals;

constexpr auto failure_cooldown = 900s;
constexpr auto ping_spacing = 600s;
constexpr auto reset_moved = 30s;
constexpr auto due_before_reset = 300s;
constexpr auto due_after_reset = 900s;

// Stored times that do not read count as absent.
std::optional<support::Timestamp> stored_time(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return support::parse_rfc3339(*text);
}

// The word is our own English: ASCII folding, whatever locale GTK set.
bool mentions_session(const std::string& label) {
    return support::ascii_lower(label).find("session") != std::string::npos;
}

}  // namespace

std::string minute_key(support::Timestamp time) { return support::format_rfc3339_minute(time); }

const model::QuotaWindow* session_window(const std::vector<model::QuotaWindow>& windows) {
    for (const auto& window : windows)
        if (window.key == "primary" || window.key == "five_hour" || mentions_session(window.label)) return &window;
    return nullptr;
}

bool in_failure_cooldown(const model::ProviderConnection& connection, support::Timestamp now) {
    const auto& state = connection.auto_ping;
    const auto attempt = stored_time(state.last_attempt_at);
    // An attempt counts only together with a recorded error. At 899 s the cooldown still holds, at
    // exactly 900 s it is over.
    return state.last_error && attempt && support::saturating_difference(now, *attempt) < failure_cooldown;
}

bool pinged_too_recently(const model::ProviderConnection& connection, support::Timestamp now) {
    const auto ping = stored_time(connection.auto_ping.last_ping_at);
    // A ping dated in the future gives a negative difference and so also counts as too recent.
    return ping && support::saturating_difference(now, *ping) < ping_spacing;
}

bool has_exhausted_blocking_window(const std::vector<model::QuotaWindow>& windows, const std::string& session_key) {
    return std::ranges::any_of(windows, [&](const model::QuotaWindow& window) {
        // The session window is left out by its key because claude_ping_blocked() tests its level
        // separately.
        return !window.paid && window.key != session_key && window.used_percent >= 100;
    });
}

// One reason out of four is enough to block. The session must come from the same reading, since
// its key is what excludes it from the last test.
bool claude_ping_blocked(const model::ProviderConnection& connection, const model::QuotaReading& reading,
                         const model::QuotaWindow& session, support::Timestamp now) {
    return in_failure_cooldown(connection, now) || pinged_too_recently(connection, now) ||
           session.used_percent >= 100 || has_exhausted_blocking_window(reading.windows, session.key);
}

// From 14:05:10 to 14:05:40 is 30 s and gives the key of 14:05; to 14:05:35 is 25 s and gives
// none. A reset that moved backwards has a negative difference and gives none either.
std::optional<std::string> ping_reset_key(const std::string& stored, const std::string& current) {
    const auto before = support::parse_rfc3339(stored);
    const auto now = support::parse_rfc3339(current);
    if (!before || !now || support::saturating_difference(*now, *before) < reset_moved) return std::nullopt;
    return minute_key(*now);
}

bool refresh_due(const model::ProviderConnection& connection, support::Timestamp now) {
    if (!connection.enabled || !connection.auto_ping.enabled) return false;
    switch (connection.provider) {
        // Codex is due on every call, whatever its windows say; the reset time below matters to
        // Claude alone.
        case model::Provider::Codex: return true;
        case model::Provider::Claude: break;
        default: return false;
    }
    const auto* session = session_window(connection.windows);
    if (!session) return false;
    const auto reset = stored_time(session->resets_at);
    // A session window without a readable reset time is due at once, whereas having no session
    // window at all means not due.
    if (!reset) return true;
    // A stored reset time may be anywhere in 1677 to 2262: compare differences, which saturate.
    const auto since_reset = support::saturating_difference(now, *reset);
    // Both ends are included: for a reset at 12:00:00 the connection is due from 11:55:00 (-300 s)
    // to 12:15:00 (900 s).
    return -due_before_reset <= since_reset && since_reset <= due_after_reset;
}

}  // namespace auto_ping
