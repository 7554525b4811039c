/*
 * Stores the outcome of a refresh. A good reading adds a snapshot with its windows and updates the
 * connection's row in one transaction; a failure only changes the status, error and time on that
 * row, so earlier snapshots stay readable.
 */
#include "db/database.hpp"
#include "db/row_update.hpp"
#include "db/snapshot_rows.hpp"
#include "model/bounds.hpp"
#include "model/json_forms.hpp"
#include "support/time.hpp"
#include "support/utf8.hpp"

namespace db {

namespace {

// Absent credits leave the stored list alone; an empty list replaces it.
std::optional<std::string> reset_credits_text(const model::QuotaReading& reading) {
    if (!reading.reset_credits) return std::nullopt;
    return model::write(*reading.reset_credits);
}

}  // namespace

// An early return rolls everything back through the transaction's destructor. The declaration
// order matters: the statements go first, then the transaction, then the connection it points to.
// An unknown id fails at the snapshot insert, on the foreign key.
Result<void> Database::save_reading(std::string_view connection_id, const model::QuotaReading& given) const {
    const model::QuotaReading reading = model::within_bounds(given);
    auto connection = this->connection();
    if (!connection) return fail(connection.error());
    auto transaction = Transaction::begin(*connection);
    if (!transaction) return fail(transaction.error());
    // Taken once, so the snapshot and the connection's row carry the same time.
    const auto now = support::rfc3339_now();

    auto rows = SnapshotRows::prepare(*connection);
    if (!rows) return fail(rows.error());
    if (auto added = rows->add(connection_id, now, reading.source, reading.windows); !added)
        return fail(added.error());

    // A missing identity becomes three empty fields, and COALESCE keeps the stored column for each
    // of them: a reading with only a plan replaces identity_plan and leaves the user id and
    // display name.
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

// Leaves last_updated_at alone, so it still tells when the last good reading came. Unlike
// save_reading, an id that matches no row is a success.
Result<void> Database::save_failure(std::string_view connection_id, model::ConnectionStatus status,
                                    std::string_view error) const {
    return detail::update_if_present(
        *this, "UPDATE provider_connections SET status = ?2, last_error = ?3, updated_at = ?4 WHERE id = ?1",
        connection_id, model::to_text(status), support::first_characters(error, model::max_error_characters),
        support::rfc3339_now());
}

}  // namespace db
