#include "db/database.hpp"
#include "db/row_update.hpp"
#include "support/time.hpp"

namespace db {

Result<bool> Database::claim_notification(std::string_view event_key, std::string_view connection_id,
                                          std::string_view kind) const {
    // One INSERT OR IGNORE, so two refreshes racing for the same event show it once.
    auto inserted = detail::run_once(
        *this,
        "INSERT OR IGNORE INTO notification_events(event_key, connection_id, kind, created_at) VALUES (?1, ?2, ?3, ?4)",
        event_key, connection_id, kind, support::rfc3339_now());
    if (!inserted) return fail(inserted.error());
    return *inserted == 1;
}

void Database::release_notification_claim(std::string_view event_key) const {
    // Called after a notification failed to show; if the claim stays, that alert is
    // simply not offered again, which is no reason to fail the caller.
    (void)detail::run_once(*this, "DELETE FROM notification_events WHERE event_key = ?1", event_key);
}

}  // namespace db
