/*
 * Inserts a snapshot and its windows through two statements that are prepared once and reset
 * before each use. It opens no transaction, so the caller's must cover add, or a failure midway
 * would leave part of a snapshot.
 */
#include "db/snapshot_rows.hpp"

#include "model/json_forms.hpp"

#include <optional>
#include <string>

namespace db {

Result<SnapshotRows> SnapshotRows::prepare(Connection& connection) {
    auto snapshot =
        connection.prepare("INSERT INTO quota_snapshots(connection_id, captured_at, source) VALUES (?1, ?2, ?3)");
    if (!snapshot) return fail(snapshot.error());
    auto window = connection.prepare(
        "INSERT INTO quota_windows(snapshot_id, window_key, label, used_percent, resets_at, unlimited, amount, paid) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (!window) return fail(window.error());
    // Only the connection's address is kept, so the connection must stay in place for as long as
    // this object is used.
    return SnapshotRows(connection, std::move(*snapshot), std::move(*window));
}

// An empty list still adds a snapshot, which then is the newest and has no windows. Two windows
// with the same key break the primary key and fail the call.
Result<std::int64_t> SnapshotRows::add(std::string_view connection_id, std::string_view captured_at,
                                       std::string_view source, const std::vector<model::QuotaWindow>& windows) {
    snapshot_.reset();
    snapshot_.bind_all(connection_id, captured_at, source);
    if (auto stored = snapshot_.run(); !stored) return fail(stored.error());
    // Read before the loop, because each window insert changes the connection's last rowid.
    const auto snapshot_id = connection_->last_insert_rowid();
    for (const auto& window : windows) {
        window_.reset();
        const auto amount = window.amount ? std::optional(model::write(*window.amount)) : std::nullopt;
        window_.bind_all(snapshot_id, window.key, window.label, window.used_percent, window.resets_at,
                         window.unlimited, amount, window.paid);
        if (auto stored = window_.run(); !stored) return fail(stored.error());
    }
    return snapshot_id;
}

}  // namespace db
