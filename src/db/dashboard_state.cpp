/*
 * Builds the state the dashboard shows from the stored rows. All connection rows are mapped first;
 * then two prepared statements are reused to attach the windows of each known provider's newest
 * snapshot, and the newest refresh time is read last. A column of the wrong storage class does not
 * stop the mapping at once: the statement notes it, and row_status reports it once the row is
 * read. The settings are read after the transaction has ended, over a connection of their own.
 */
#include "db/dashboard_queries.hpp"
#include "db/database.hpp"
#include "db/stored_json.hpp"
#include "model/bounds.hpp"
#include "model/readers.hpp"

#include <algorithm>

namespace db {

namespace {

using detail::read_stored;
using ResetCredits = std::vector<model::ResetCredit>;
using WindowKeys = std::vector<std::string>;

// map_connection reads these columns by position, from 0 for id to 23 for hidden_windows, so a
// column put in the middle shifts every number after it. A provider other than the three named
// ones ranks 3 and sorts last; equal ranks sort by label.
constexpr std::string_view connections_query =
    "SELECT id, provider, label, source_locator, enabled, status, source, last_updated_at, last_error, "
    "custom_label, identity_user_id, identity_display_name, identity_plan, alert_low_quota, alert_reset_soon, "
    "alert_reset_happened, auto_ping_enabled, last_auto_ping_at, last_auto_ping_error, last_auto_ping_reset_key, "
    "auto_ping_observed_reset_at, last_auto_ping_attempt_at, reset_credits, hidden_windows "
    "FROM provider_connections "
    "ORDER BY CASE provider WHEN 'claude' THEN 0 WHEN 'codex' THEN 1 WHEN 'gemini-cli' THEN 2 ELSE 3 END, label";

Result<model::ProviderConnection> map_connection(Statement& row) {
    model::ProviderConnection c;
    c.id = row.text(0);
    c.label = row.text(2);
    c.source_locator = row.text(3);
    c.enabled = row.flag(4);
    c.status = model::status_from_db(row.text(5));
    c.source = row.text(6);
    c.last_updated_at = row.optional_text(7);
    c.last_error = row.optional_text(8);
    c.custom_label = row.optional_text(9);
    model::RemoteIdentity identity{row.optional_text(10), row.optional_text(11), row.optional_text(12)};
    // One value is enough to set the identity; three NULL columns leave it unset.
    if (identity.provider_user_id || identity.display_name || identity.plan) c.identity = std::move(identity);
    c.alerts = {row.flag(13), row.flag(14), row.flag(15)};
    c.auto_ping.enabled = row.flag(16);
    c.auto_ping.last_ping_at = row.optional_text(17);
    c.auto_ping.last_error = row.optional_text(18);
    c.auto_ping.last_reset_key = row.optional_text(19);
    c.auto_ping.observed_reset_at = row.optional_text(20);
    c.auto_ping.last_attempt_at = row.optional_text(21);
    // When read_stored gives no value the list is empty, and the row still maps.
    c.reset_credits = read_stored(row.optional_text(22), model::read_reset_credits).value_or(ResetCredits{});
    c.hidden_windows = read_stored(row.optional_text(23), model::read_texts).value_or(WindowKeys{});
    model::read_stored_provider(c, row.text(1));
    // On a mismatch the getters return a filler, so this check must come before the record is
    // handed on: a blob in label would otherwise pass as an empty label.
    if (auto mapped = row.row_status(); !mapped) return fail(mapped.error());
    return c;
}

Result<model::QuotaWindow> map_window(Statement& row) {
    model::QuotaWindow w;
    w.key = row.text(0);
    w.label = row.text(1);
    w.used_percent = row.real(2);
    w.resets_at = row.optional_text(3);
    w.unlimited = row.flag(4);
    w.amount = read_stored(row.optional_text(5), model::read_quota_amount);
    w.paid = row.flag(6);
    if (auto mapped = row.row_status(); !mapped) return fail(mapped.error());
    return w;
}

// Hands each row to the mapper until the statement is done. A failed step or a failed mapper ends
// the loop with that error, and the rows mapped before it stay where the mapper put them.
template <class Mapper>
Result<void> each_row(Statement& statement, Mapper mapper) {
    for (;;) {
        auto row = statement.step();
        if (!row) return fail(row.error());
        if (!*row) return {};
        if (auto mapped = mapper(statement); !mapped) return fail(mapped.error());
    }
}

// A connection without a snapshot is a success that adds no windows.
Result<void> read_latest_windows(Statement& latest, Statement& windows, model::ProviderConnection& connection) {
    // The look-up for the connection before stopped on its row, and SQLite refuses new bindings on
    // a statement that has been stepped and not reset.
    latest.reset();
    latest.bind(1, connection.id);
    auto found = latest.step();
    if (!found) return fail(found.error());
    if (!*found) return {};
    const auto snapshot_id = latest.integer(0);
    if (auto mapped = latest.row_status(); !mapped) return fail(mapped.error());
    windows.reset();
    windows.bind_all(snapshot_id, model::max_windows);
    return each_row(windows, [&](Statement& row) -> Result<void> {
        auto window = map_window(row);
        if (!window) return fail(window.error());
        connection.windows.push_back(std::move(*window));
        return {};
    });
}

}  // namespace

Result<model::DashboardState> Database::dashboard_state() const {
    auto connection = this->connection();
    if (!connection) return fail(connection.error());
    // One read transaction, so every connection's row and windows come from the same moment.
    auto reading = Transaction::begin(*connection);
    if (!reading) return fail(reading.error());

    model::DashboardState state;
    auto rows = connection->prepare(connections_query);
    if (!rows) return fail(rows.error());
    auto listed = each_row(*rows, [&](Statement& row) -> Result<void> {
        auto mapped = map_connection(row);
        if (!mapped) return fail(mapped.error());
        state.connections.push_back(std::move(*mapped));
        return {};
    });
    if (!listed) return fail(listed.error());

    auto latest = connection->prepare(dashboard_queries::latest_snapshot);
    if (!latest) return fail(latest.error());
    auto windows = connection->prepare(dashboard_queries::windows);
    if (!windows) return fail(windows.error());
    for (auto& c : state.connections) {
        if (c.unknown_provider) continue;  // its readings are another version's
        if (auto read = read_latest_windows(*latest, *windows, c); !read) return fail(read.error());
        // Has to follow the look-up, so that the windows just attached are passed through the
        // bounds too.
        c = model::within_bounds(std::move(c));
    }

    // MAX without GROUP BY gives one row even for an empty table; its NULL then leaves
    // refreshed_at empty.
    auto refreshed = connection->prepare("SELECT MAX(last_updated_at) FROM provider_connections");
    if (!refreshed) return fail(refreshed.error());
    auto row = refreshed->step();
    if (!row) return fail(row.error());
    if (*row) state.refreshed_at = refreshed->optional_text(0);
    if (auto mapped = refreshed->row_status(); !mapped) return fail(mapped.error());
    if (auto ended = reading->commit(); !ended) return fail(ended.error());

    auto settings = this->settings();
    if (!settings) return fail(settings.error());
    state.settings = std::move(*settings);
    return state;
}

// Builds the whole dashboard state and moves one entry out of it, so the result has the same
// windows and bounds as on the dashboard, and a failure in any part of that state fails this call
// too. An unknown id is a success with an empty optional.
Result<std::optional<model::ProviderConnection>> Database::connection_by_id(std::string_view connection_id) const {
    auto state = dashboard_state();
    if (!state) return fail(state.error());
    auto& all = state->connections;
    auto found = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.id == connection_id; });
    if (found == all.end()) return std::optional<model::ProviderConnection>();
    return std::optional<model::ProviderConnection>(std::move(*found));
}

}  // namespace db
