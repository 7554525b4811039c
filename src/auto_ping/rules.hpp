#pragma once

#include "model/records.hpp"
#include "support/time.hpp"

#include <optional>
#include <string>
#include <vector>

// The Quota Optimizer's rules: pure functions of the connection as stored
// before this refresh, the new reading and the time.
namespace auto_ping {

// The time cut to its minute: 2025-03-01T14:05:00+00:00.
std::string minute_key(support::Timestamp time);

// The first window keyed "primary" or "five_hour", or whose label holds
// "session" in any case; each window is tested on both before the next.
const model::QuotaWindow* session_window(const std::vector<model::QuotaWindow>& windows);

// A failed request less than 900 s ago (or one dated in the future).
bool in_failure_cooldown(const model::ProviderConnection& connection, support::Timestamp now);

// A successful request less than 600 s ago.
bool pinged_too_recently(const model::ProviderConnection& connection, support::Timestamp now);

// Some window other than the session one, not paid, used up.
bool has_exhausted_blocking_window(const std::vector<model::QuotaWindow>& windows, const std::string& session_key);

bool claude_ping_blocked(const model::ProviderConnection& connection, const model::QuotaReading& reading,
                         const model::QuotaWindow& session, support::Timestamp now);

// The minute of `current` when it lies at least 30 s after `stored`; both must read.
std::optional<std::string> ping_reset_key(const std::string& stored, const std::string& current);

// Whether the 60 s tick refreshes the connection now.
bool refresh_due(const model::ProviderConnection& connection, support::Timestamp now);

}  // namespace auto_ping
