#include "db/database.hpp"
#include "db/row_update.hpp"
#include "model/json_forms.hpp"
#include "support/time.hpp"

namespace db {

namespace {

std::optional<std::string> amount_text(const model::QuotaWindow& window) {
    if (!window.amount) return std::nullopt;
    return model::write(*window.amount);
}

// Absent credits leave the stored list alone; an empty list replaces it.
std::optional<std::string> reset_credits_text(const model::QuotaReading& reading) {
    if (!reading.reset_credits) return std::nullopt;
    return model::write(*reading.reset_credits);
}

}  // namespace

Result<void> Database::save_reading(std::string_view connection_id, const model::QuotaReading& reading) const {
    auto connection = this->connection();
    if (!connection) return fail(connection.error());
    auto transaction = Transaction::begin(*connection);
    if (!transaction) return fail(transaction.error());
    const auto now = support::rfc3339_now();

    auto snapshot =
        connection->run("INSERT INTO quota_snapshots(connection_id, captured_at, source) VALUES (?1, ?2, ?3)",
                        connection_id, now, reading.source);
    if (!snapshot) return fail(snapshot.error());
    const auto snapshot_id = connection->last_insert_rowid();

    auto insert_window = connection->prepare(
        "INSERT INTO quota_windows(snapshot_id, window_key, label, used_percent, resets_at, unlimited, amount, paid) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (!insert_window) return fail(insert_window.error());
    for (const auto& window : reading.windows) {
        insert_window->reset();
        insert_window->bind_all(snapshot_id, window.key, window.label, window.used_percent, window.resets_at,
                                window.unlimited, amount_text(window), window.paid);
        if (auto stored = insert_window->run(); !stored) return fail(stored.error());
    }

    const auto identity = reading.identity.value_or(model::RemoteIdentity{});
    auto updated = connection->run(
        "UPDATE provider_connections SET status = 'ready', source = ?2, last_updated_at = ?3, updated_at = ?3, "
        "last_error = NULL, identity_user_id = COALESCE(?4, identity_user_id), "
        "identity_display_name = COALESCE(?5, identity_display_name), identity_plan = COALESCE(?6, identity_plan), "
        "reset_credits = COALESCE(?7, reset_credits) WHERE id = ?1",
        connection_id, reading.source, now, identity.provider_user_id, identity.display_name, identity.plan,
        reset_credits_text(reading));
    if (!updated) return fail(updated.error());
    return transaction->commit();
}

Result<void> Database::save_failure(std::string_view connection_id, model::ConnectionStatus status,
                                    std::string_view error) const {
    return detail::update_if_present(
        *this, "UPDATE provider_connections SET status = ?2, last_error = ?3, updated_at = ?4 WHERE id = ?1",
        connection_id, model::to_text(status), error, support::rfc3339_now());
}

}  // namespace db
