/*
 * Records the state of automatic pings in a connection's row, one UPDATE per method, each stamping
 * updated_at. A success stores the reset key and the observed reset together and clears the error;
 * a failure stores only the attempt and its error, so the key and time of the last success stay.
 */
#include "db/database.hpp"
#include "db/row_update.hpp"
#include "model/bounds.hpp"
#include "support/time.hpp"
#include "support/utf8.hpp"

namespace db {

// Switching from off to on forgets the observed reset, while enabling again when already on keeps
// it. Switching off clears the last error but leaves the observed reset until the next switch on.
Result<void> Database::set_auto_ping_enabled(std::string_view connection_id, bool enabled) const {
    // The CASE expressions see the values stored before this update.
    return detail::update_existing_connection(
        *this,
        "UPDATE provider_connections SET auto_ping_enabled = ?2, "
        "auto_ping_observed_reset_at = CASE WHEN auto_ping_enabled = 0 AND ?2 = 1 THEN NULL "
        "ELSE auto_ping_observed_reset_at END, "
        "last_auto_ping_error = CASE WHEN ?2 = 0 THEN NULL ELSE last_auto_ping_error END, "
        "updated_at = ?3 WHERE id = ?1",
        connection_id, enabled, support::rfc3339_now());
}

// The text is cut to max_error_characters, so a long message is shortened rather than refused.
Result<void> Database::save_auto_ping_failure(std::string_view connection_id, std::string_view error) const {
    return detail::update_if_present(
        *this,
        "UPDATE provider_connections SET last_auto_ping_attempt_at = ?2, last_auto_ping_error = ?3, updated_at = ?2 "
        "WHERE id = ?1",
        connection_id, support::rfc3339_now(), support::first_characters(error, model::max_error_characters));
}

// One timestamp fills three columns, so the ping, attempt and update times agree exactly.
Result<void> Database::save_auto_ping_success(std::string_view connection_id, std::string_view reset_key,
                                              std::string_view observed_reset_at) const {
    return detail::update_if_present(
        *this,
        "UPDATE provider_connections SET last_auto_ping_reset_key = ?2, last_auto_ping_at = ?3, "
        "last_auto_ping_attempt_at = ?3, updated_at = ?3, last_auto_ping_error = NULL, "
        "auto_ping_observed_reset_at = ?4 WHERE id = ?1",
        connection_id, reset_key, support::rfc3339_now(), observed_reset_at);
}

Result<void> Database::set_auto_ping_observation(std::string_view connection_id,
                                                 std::string_view observed_reset_at) const {
    return detail::update_if_present(
        *this, "UPDATE provider_connections SET auto_ping_observed_reset_at = ?2, updated_at = ?3 WHERE id = ?1",
        connection_id, observed_reset_at, support::rfc3339_now());
}

}  // namespace db
