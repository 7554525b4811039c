/*
 * Opens connections to the store and brings its schema up to date. Opening the database makes the
 * folder and files private, creates missing tables, adds missing columns and then runs a cleanup
 * guarded by user_version. Apart from that cleanup, each step runs at every start and is written
 * to be harmless when repeated. The order matters: the files must exist with their narrow mode
 * before SQLite opens them, and a column must exist before a statement names it.
 */
#include "db/dashboard_queries.hpp"
#include "db/database.hpp"
#include "support/file_descriptor.hpp"
#include "support/private_folder.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace db {

namespace {

// Not SQLITE_OPEN_NOFOLLOW: it refuses a link anywhere in the path, also a
// home folder that is one; `Database::open` refuses a link in the store's place.
constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
// How long a statement waits for a lock held by another connection before it fails as busy.
constexpr int busy_timeout_ms = 5000;

// Columns that came after the first release are not in the CREATE statements;
// the migrations below add them.
constexpr std::string_view schema_batch = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA foreign_keys=ON;
CREATE TABLE IF NOT EXISTS provider_connections (
    id TEXT PRIMARY KEY,
    provider TEXT NOT NULL,
    label TEXT NOT NULL,
    source_locator TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    status TEXT NOT NULL DEFAULT 'stale',
    source TEXT NOT NULL DEFAULT 'Not refreshed',
    last_updated_at TEXT,
    last_error TEXT,
    capture_state TEXT, -- unused since the capture feature was removed
    identity_user_id TEXT,
    identity_display_name TEXT,
    identity_plan TEXT,
    updated_at TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS provider_locator ON provider_connections(provider, source_locator);
CREATE TABLE IF NOT EXISTS quota_snapshots (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    connection_id TEXT NOT NULL REFERENCES provider_connections(id) ON DELETE CASCADE,
    captured_at TEXT NOT NULL,
    source TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS quota_snapshots_recent ON quota_snapshots(connection_id, captured_at DESC);
CREATE TABLE IF NOT EXISTS quota_windows (
    snapshot_id INTEGER NOT NULL REFERENCES quota_snapshots(id) ON DELETE CASCADE,
    window_key TEXT NOT NULL,
    label TEXT NOT NULL,
    used_percent REAL NOT NULL,
    resets_at TEXT,
    PRIMARY KEY (snapshot_id, window_key)
);
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS notification_events (
    event_key TEXT PRIMARY KEY,
    connection_id TEXT NOT NULL REFERENCES provider_connections(id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    created_at TEXT NOT NULL
);
)sql";

// The three texts are joined into one ALTER TABLE statement by add_column_if_missing.
struct AddedColumn {
    std::string_view table;
    std::string_view column;
    std::string_view definition;
};

// Has no default, so rows that exist when the column is added read as NULL, which the optional
// getters turn into an empty optional.
constexpr std::string_view text_column = "TEXT";
// SQLite accepts a NOT NULL column on an existing table only with a default that is not NULL; rows
// already there read as 0.
constexpr std::string_view switch_column = "INTEGER NOT NULL DEFAULT 0";

// Migrations 2 to 16, in the order they were released.
constexpr AddedColumn later_columns[] = {
    {"provider_connections", "custom_label", text_column},
    {"quota_windows", "unlimited", switch_column},
    {"quota_windows", "amount", text_column},
    {"quota_windows", "paid", switch_column},
    {"provider_connections", "reset_credits", text_column},
    {"provider_connections", "hidden_windows", text_column},
    {"provider_connections", "alert_low_quota", switch_column},
    {"provider_connections", "alert_reset_soon", switch_column},
    {"provider_connections", "alert_reset_happened", switch_column},
    {"provider_connections", "auto_ping_enabled", switch_column},
    {"provider_connections", "last_auto_ping_reset_key", text_column},
    {"provider_connections", "last_auto_ping_at", text_column},
    {"provider_connections", "last_auto_ping_error", text_column},
    {"provider_connections", "auto_ping_observed_reset_at", text_column},
    {"provider_connections", "last_auto_ping_attempt_at", text_column},
};

// The store and the files SQLite keeps beside it, owner-only whatever the
// umask and never through a link planted in their place. SQLite gives the
// -wal and -shm files the store's own mode, so a store made 0600 here keeps
// them 0600 too; files an earlier run left wider are narrowed.
Result<void> prepare_store_files(const std::filesystem::path& path) {
    for (const char* companion : {"", "-wal", "-shm", "-journal"}) {
        if (auto narrowed = support::narrow_private_file(path.string() + companion); !narrowed) return narrowed;
    }
    // O_EXCL lets only the call that really creates the file go on to set its mode. The result is
    // an empty file, which SQLite opens as a new database.
    support::FileDescriptor made{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (made.get() < 0) {
        // The usual case after the first start: the file is there and the loop above has already
        // dealt with its mode.
        if (errno == EEXIST) return {};
        return fail(std::system_category().message(errno));
    }
    // The umask can take bits away from the mode given to open: with 0277, 0600 becomes 0400 and
    // later opens for writing would fail. fchmod ignores the umask.
    if (::fchmod(made.get(), 0600) != 0) return fail(std::system_category().message(errno));
    return {};
}

// Reads the number SQLite keeps in the database header; it is 0 until something sets it.
Result<std::int64_t> user_version(Connection& connection) {
    auto statement = connection.prepare("PRAGMA user_version");
    if (!statement) return fail(statement.error());
    auto row = statement->step();
    if (!row) return fail(row.error());
    if (!*row) return 0;
    const auto version = statement->integer(0);
    if (auto mapped = statement->row_status(); !mapped) return fail(mapped.error());
    return version;
}

}  // namespace

// These settings belong to the connection and not to the file, so they are made again for each
// one. The timeout is set before the first statement runs, so that statement can wait for a lock
// too.
Result<Connection> Database::connection() const {
    auto connection = Connection::open(path_, open_flags);
    if (!connection) return connection;
    sqlite3_extended_result_codes(connection->raw(), 1);
    sqlite3_busy_timeout(connection->raw(), busy_timeout_ms);
    // Every connection enforces foreign keys, so the cascades fire for any delete.
    if (auto enforced = connection->execute("PRAGMA foreign_keys=ON;"); !enforced) return fail(enforced.error());
    return connection;
}

// ALTER TABLE has no IF NOT EXISTS for columns, so the existing ones are listed first. The names
// are joined into the SQL because identifiers cannot be bound as parameters. If the table itself
// is missing, the list is empty and the ALTER fails.
Result<void> Database::add_column_if_missing(Connection& connection, std::string_view table, std::string_view column,
                                             std::string_view definition) {
    auto columns = connection.prepare("PRAGMA table_info(" + std::string(table) + ")");
    if (!columns) return fail(columns.error());
    for (;;) {
        auto row = columns->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        // Column 1 of table_info is the column's name.
        if (columns->holds_text(1) && columns->text(1) == column) return {};
    }
    return connection.execute("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
                              std::string(definition));
}

Result<Database> Database::open(const std::filesystem::path& path) {
    if (path.has_parent_path()) {
        if (auto made = support::make_private_folder(path.parent_path()); !made) return fail(made.error());
    }
    // Must come before the first connection, which would otherwise create the file itself with a
    // mode that follows the umask.
    if (auto prepared = prepare_store_files(path); !prepared) return fail(prepared.error());
    Database database(path);
    auto connection = database.connection();
    if (!connection) return fail(connection.error());
    // IF NOT EXISTS leaves an older table exactly as it is, without newer columns; the calls below
    // fill that gap.
    if (auto created = connection->execute(schema_batch); !created) return fail(created.error());
    if (auto indexed = connection->execute(dashboard_queries::latest_snapshot_index); !indexed)
        return fail(indexed.error());
    // The DELETE below names this column, so it has to be there first. Existing rows take the
    // default 'oauth' and are kept by that DELETE.
    if (auto added =
            add_column_if_missing(*connection, "provider_connections", "kind", "TEXT NOT NULL DEFAULT 'oauth'");
        !added)
        return fail(added.error());
    // Rows of the removed local kind go at every start; the cascades take their readings and claims.
    if (auto removed = connection->execute("DELETE FROM provider_connections WHERE kind = 'local'"); !removed)
        return fail(removed.error());
    // Checked at every start whatever user_version says, so a run that stopped halfway is
    // completed by the next.
    for (const auto& added : later_columns) {
        if (auto done = add_column_if_missing(*connection, added.table, added.column, added.definition); !done)
            return fail(done.error());
    }
    auto version = user_version(*connection);
    if (!version) return fail(version.error());
    // Only a store still at 0 goes on to the cleanup of old settings.
    if (*version > 0) return database;
    if (auto dropped = connection->execute(
            "DELETE FROM settings WHERE key IN ('remote_enabled', 'remote_port', 'remote_lan', 'remote_token')");
        !dropped)
        return fail(dropped.error());
    // Set last: if the DELETE fails, the version stays 0 and the next start tries again.
    if (auto versioned = connection->execute("PRAGMA user_version = 1;"); !versioned) return fail(versioned.error());
    return database;
}

}  // namespace db
