/*
 * Adds, edits and deletes rows of provider_connections. Upserting handles a whole list in one
 * transaction; the other methods each run a single statement through update_existing_connection.
 * Labels and window keys are checked before that call, so a refused value never reaches the
 * database. A blank label or an empty window list is stored as NULL, which leaves one form for
 * "nothing set".
 */
#include "db/database.hpp"
#include "db/row_update.hpp"
#include "model/bounds.hpp"
#include "model/json_forms.hpp"
#include "support/time.hpp"
#include "support/white_space.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace db {

using detail::update_existing_connection;

// The commit is reached only after every row was stored; the first failure returns without it. An
// id that occurs twice in the list takes the conflict branch the second time, so the later label
// and locator win. An empty list just commits an empty transaction.
Result<void> Database::upsert_connections(const std::vector<model::NewConnection>& connections) const {
    auto connection = this->connection();
    if (!connection) return fail(connection.error());
    auto transaction = Transaction::begin(*connection);
    if (!transaction) return fail(transaction.error());
    // Taken once so that all rows of one call carry the same updated_at.
    const auto now = support::rfc3339_now();
    // An existing row keeps everything but its locator, label and the identity parts now known.
    auto upsert = connection->prepare(
        "INSERT INTO provider_connections(id, provider, label, source_locator, identity_user_id, "
        "identity_display_name, identity_plan, updated_at, kind) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'oauth') "
        "ON CONFLICT(id) DO UPDATE SET source_locator = excluded.source_locator, label = excluded.label, "
        "identity_user_id = COALESCE(excluded.identity_user_id, identity_user_id), "
        "identity_display_name = COALESCE(excluded.identity_display_name, identity_display_name), "
        "identity_plan = COALESCE(excluded.identity_plan, identity_plan), updated_at = excluded.updated_at");
    if (!upsert) return fail(upsert.error());
    for (const auto& added : connections) {
        // A connection without an identity binds an empty one. Where a part is NULL, COALESCE in
        // the update keeps what the row has: a stored plan "pro" survives an upsert that brings no
        // plan.
        const auto identity = model::within_bounds(added.identity.value_or(model::RemoteIdentity{}));
        // SQLite refuses new bindings on a statement that has run until it is reset.
        upsert->reset();
        upsert->bind_all(added.id, model::to_text(added.provider), added.label, added.source_locator,
                         identity.provider_user_id, identity.display_name, identity.plan, now);
        if (auto stored = upsert->run(); !stored) return fail(stored.error());
    }
    return transaction->commit();
}

Result<void> Database::set_enabled(std::string_view connection_id, bool enabled) const {
    return update_existing_connection(*this,
                                      "UPDATE provider_connections SET enabled = ?2, updated_at = ?3 WHERE id = ?1",
                                      connection_id, enabled, support::rfc3339_now());
}

Result<void> Database::set_custom_label(std::string_view connection_id, std::optional<std::string_view> label) const {
    std::optional<std::string_view> trimmed;
    if (label) trimmed = support::trim_white_space(*label);
    // "  Work  " is stored as "Work"; a label of nothing but white space becomes NULL, just like
    // passing none. The length is checked after trimming, so outer white space does not count.
    if (trimmed && trimmed->empty()) trimmed.reset();
    if (trimmed && !model::fits(*trimmed))
        return fail(fmt::format("The label is longer than {} characters.", model::max_text_characters));
    return update_existing_connection(
        *this, "UPDATE provider_connections SET custom_label = ?2, updated_at = ?3 WHERE id = ?1", connection_id,
        trimmed, support::rfc3339_now());
}

Result<void> Database::set_hidden_windows(std::string_view connection_id,
                                          const std::vector<std::string>& window_keys) const {
    // The page offers only the keys of a reading, which holds no more and no longer ones.
    if (window_keys.size() > model::max_windows)
        return fail(fmt::format("More than {} windows cannot be hidden.", model::max_windows));
    if (!std::ranges::all_of(window_keys, [](const std::string& key) { return model::fits(key); }))
        return fail(fmt::format("A window key is longer than {} characters.", model::max_text_characters));
    std::optional<std::string> stored;
    // An empty list stays NULL rather than being written as an empty JSON array.
    if (!window_keys.empty()) stored = model::write(window_keys);
    return update_existing_connection(
        *this, "UPDATE provider_connections SET hidden_windows = ?2, updated_at = ?3 WHERE id = ?1", connection_id,
        stored, support::rfc3339_now());
}

// All three flags are overwritten together, so the caller has to pass the current value of those
// it does not mean to change.
Result<void> Database::set_connection_alerts(std::string_view connection_id,
                                             const model::ConnectionAlerts& alerts) const {
    return update_existing_connection(
        *this,
        "UPDATE provider_connections SET alert_low_quota = ?2, alert_reset_soon = ?3, alert_reset_happened = ?4, "
        "updated_at = ?5 WHERE id = ?1",
        connection_id, alerts.low_quota, alerts.reset_soon, alerts.reset_happened, support::rfc3339_now());
}

Result<void> Database::delete_connection(std::string_view connection_id) const {
    // The foreign keys take the snapshots, their windows and the notification claims with it.
    return update_existing_connection(*this, "DELETE FROM provider_connections WHERE id = ?1", connection_id);
}

}  // namespace db
