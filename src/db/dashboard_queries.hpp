#pragma once

#include <string_view>

// The look-ups the dashboard state makes for each connection, and the index
// that serves the first; the benchmark shows their query plans.
namespace db::dashboard_queries {

inline constexpr std::string_view latest_snapshot =
    "SELECT id FROM quota_snapshots WHERE connection_id = ?1 ORDER BY id DESC LIMIT 1";

// ?2: how many at most, so a reading stored whole by an earlier version is not read whole.
inline constexpr std::string_view windows =
    "SELECT window_key, label, used_percent, resets_at, unlimited, amount, paid FROM quota_windows "
    "WHERE snapshot_id = ?1 ORDER BY rowid LIMIT ?2";

// Without it the newest snapshot's look-up visits all of a connection's snapshots.
inline constexpr std::string_view latest_snapshot_index =
    "CREATE INDEX IF NOT EXISTS quota_snapshots_latest ON quota_snapshots(connection_id, id)";

}  // namespace db::dashboard_queries
