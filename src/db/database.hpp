#pragma once

#include "db/sqlite.hpp"
#include "model/records.hpp"
#include "support/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// The handle on the database file. It holds only the path: every operation
// opens its own connection and closes it before returning, so copies may be
// used from any thread at the same time.
class Database {
public:
    // Creates or upgrades the database at the path (folder, schema, migrations).
    static Result<Database> open(const std::filesystem::path& path);

    // A new connection: read-write, created when missing, URI names, no mutex,
    // extended result codes, 5000 ms busy timeout, foreign keys enforced.
    Result<Connection> connection() const;

    // Table, column and definition are fixed texts of the program, never outside input.
    static Result<void> add_column_if_missing(Connection& connection, std::string_view table, std::string_view column,
                                              std::string_view definition);

    const std::filesystem::path& path() const { return path_; }

    // Connections and readings.
    Result<void> save_reading(std::string_view connection_id, const model::QuotaReading& reading) const;
    Result<void> save_failure(std::string_view connection_id, model::ConnectionStatus status,
                              std::string_view error) const;
    Result<model::DashboardState> dashboard_state() const;
    Result<std::optional<model::ProviderConnection>> connection_by_id(std::string_view connection_id) const;
    Result<void> upsert_connections(const std::vector<model::NewConnection>& connections) const;
    Result<void> set_enabled(std::string_view connection_id, bool enabled) const;
    // Held to a window's bounds (model/bounds.hpp): a label of at most 256
    // characters once trimmed; at most 64 keys of at most 256 characters.
    Result<void> set_custom_label(std::string_view connection_id, std::optional<std::string_view> label) const;
    Result<void> set_hidden_windows(std::string_view connection_id, const std::vector<std::string>& window_keys) const;
    Result<void> set_connection_alerts(std::string_view connection_id, const model::ConnectionAlerts& alerts) const;
    Result<void> delete_connection(std::string_view connection_id) const;

    // Settings.
    Result<void> put_setting(std::string_view key, std::optional<std::string_view> value) const;
    static Result<std::optional<std::string>> setting(Connection& connection, std::string_view key);
    Result<model::AppSettings> settings() const;
    Result<std::string> telemetry_id() const;
    // The previously recorded version, only when one was stored and it differs.
    Result<std::optional<std::string>> record_run_version(std::string_view version) const;
    Result<void> set_tray_summary(const std::optional<model::TraySummary>& summary) const;

    // Notification claims: true when the event key was newly claimed.
    Result<bool> claim_notification(std::string_view event_key, std::string_view connection_id,
                                    std::string_view kind) const;
    // Never fails: a claim that cannot be released only means the alert is not shown again.
    void release_notification_claim(std::string_view event_key) const;

    // Quota Optimizer columns.
    Result<void> set_auto_ping_enabled(std::string_view connection_id, bool enabled) const;
    Result<void> save_auto_ping_failure(std::string_view connection_id, std::string_view error) const;
    Result<void> save_auto_ping_success(std::string_view connection_id, std::string_view reset_key,
                                        std::string_view observed_reset_at) const;
    Result<void> set_auto_ping_observation(std::string_view connection_id, std::string_view observed_reset_at) const;

private:
    explicit Database(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace db
