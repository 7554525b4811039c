/*
 * Keeps the program's settings as text in a key and value table, where a missing key means that
 * nothing was chosen. Writes go through put_setting, which opens its own connection, except for
 * the telemetry id, which needs its stored value back from the same statement. Reads go through
 * setting on a connection the caller provides, so several keys can share one.
 */
#include "db/database.hpp"
#include "db/row_update.hpp"
#include "db/stored_json.hpp"
#include "model/json_forms.hpp"
#include "model/readers.hpp"
#include "support/uuid.hpp"

namespace db {

// No value deletes the key, and deleting one that is not there is a success. Otherwise the row is
// inserted, or its value replaced when the key exists.
Result<void> Database::put_setting(std::string_view key, std::optional<std::string_view> value) const {
    if (!value) return detail::update_if_present(*this, "DELETE FROM settings WHERE key = ?1", key);
    return detail::update_if_present(
        *this, "INSERT INTO settings(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        key, *value);
}

// An empty optional means the key has no row, which differs from a stored empty text. A value that
// is not text is a failure.
Result<std::optional<std::string>> Database::setting(Connection& connection, std::string_view key) {
    auto statement = connection.prepare("SELECT value FROM settings WHERE key = ?1");
    if (!statement) return fail(statement.error());
    statement->bind(1, key);
    auto row = statement->step();
    if (!row) return fail(row.error());
    if (!*row) return std::optional<std::string>();
    auto value = statement->text(0);
    if (auto mapped = statement->row_status(); !mapped) return fail(mapped.error());
    return std::optional<std::string>(std::move(value));
}

Result<model::AppSettings> Database::settings() const {
    auto connection = this->connection();
    if (!connection) return fail(connection.error());
    auto menu_bar_item = setting(*connection, "show_menu_bar_item");
    if (!menu_bar_item) return fail(menu_bar_item.error());
    auto summary = setting(*connection, "tray_summary");
    if (!summary) return fail(summary.error());
    auto channel = setting(*connection, "update_channel");
    if (!channel) return fail(channel.error());
    auto telemetry = setting(*connection, "telemetry_enabled");
    if (!telemetry) return fail(telemetry.error());

    // Only the exact stored texts count; anything else reads as the other choice.
    model::AppSettings settings;
    // The switch is on by default: no row gives true, "1" gives true, and "0" or "true" gives
    // false.
    settings.show_menu_bar_item = !*menu_bar_item || **menu_bar_item == "1";
    // The page wrote it, and its form never nests.
    settings.tray_summary = detail::read_stored(*summary, model::read_tray_summary, json::Depth::Shallow);
    // An empty optional never equals a text, so a missing key gives Stable.
    settings.update_channel = *channel == "nightly" ? model::UpdateChannel::Nightly : model::UpdateChannel::Stable;
    settings.telemetry_enabled = !*telemetry || **telemetry == "1";
    return settings;
}

Result<std::string> Database::telemetry_id() const {
    auto connection = this->connection();
    if (!connection) return fail(connection.error());
    auto stored = setting(*connection, "telemetry_id");
    if (!stored) return fail(stored.error());
    // After the first use the id is found here and nothing is written.
    if (*stored) return std::move(**stored);
    // One statement stores a new id or returns the one that a first use running
    // at the same moment stored just before, so both agree.
    auto stored_now = connection->prepare(
        "INSERT INTO settings(key, value) VALUES ('telemetry_id', ?1) "
        "ON CONFLICT(key) DO UPDATE SET value = settings.value RETURNING value");
    if (!stored_now) return fail(stored_now.error());
    // This id is dropped when a row already exists: the update then sets the value to itself,
    // which changes nothing but makes RETURNING give the stored id. DO NOTHING would give no row.
    stored_now->bind(1, support::uuid_v4());
    auto row = stored_now->step();
    if (!row) return fail(row.error());
    if (!*row) return fail("RETURNING gave no row");  // an upsert always returns its row
    auto id = stored_now->text(0);
    if (auto mapped = stored_now->row_status(); !mapped) return fail(mapped.error());
    // Steps the statement to its end so that the write is finished and a late failure is reported.
    // The id was copied before, since another step ends the row's column values.
    if (auto finished = stored_now->run(); !finished) return fail(finished.error());
    return id;
}

// With A stored and B running, stores B and returns A. With nothing stored, stores B and returns
// an empty optional, the same answer as for an unchanged version.
Result<std::optional<std::string>> Database::record_run_version(std::string_view version) const {
    std::optional<std::string> previous;
    {
        // The inner block closes this connection before put_setting opens another.
        auto connection = this->connection();
        if (!connection) return fail(connection.error());
        auto stored = setting(*connection, "last_run_version");
        if (!stored) return fail(stored.error());
        previous = std::move(*stored);
    }
    if (previous == version) return std::optional<std::string>();
    if (auto recorded = put_setting("last_run_version", version); !recorded) return fail(recorded.error());
    return previous;
}

Result<void> Database::set_tray_summary(const std::optional<model::TraySummary>& summary) const {
    if (!summary) return put_setting("tray_summary", std::nullopt);
    // The written text is a temporary that lives until the call returns, long enough for the view
    // put_setting takes.
    return put_setting("tray_summary", model::write(*summary));
}

}  // namespace db
