/*
 * Checks what opening a database does to the file: creating it, bringing older tables up to date,
 * and removing rows and settings that are no longer kept. Older files are built by hand over a
 * plain connection and then opened through the database class, so each test can compare the schema
 * before and after. Column lists are compared in table order, which makes the order in which
 * columns are added part of the expectation. The last tests cover foreign keys and the helper that
 * adds a single column.
 */
#include "db/store_fixture.hpp"

#include <sqlite3.h>

#include <fstream>
#include <vector>

using namespace db_testing;

namespace {

using Names = std::vector<std::string>;

Names column_names(db::Connection& connection, const std::string& table) {
    auto statement = connection.prepare("PRAGMA table_info(" + table + ")");
    if (!statement) throw std::runtime_error(statement.error());
    Names names;
    while (*statement->step()) names.push_back(statement->text(1));
    return names;
}

// Lists tables or indexes by name in alphabetical order, so the expected lists must be sorted too.
// The filter drops SQLite's own entries, such as sqlite_sequence, which comes with AUTOINCREMENT,
// and the automatic indexes behind primary keys.
Names schema_names(db::Connection& connection, const std::string& type) {
    auto statement = connection.prepare(
        "SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%' ORDER BY name");
    if (!statement) throw std::runtime_error(statement.error());
    statement->bind(1, type);
    Names names;
    while (*statement->step()) names.push_back(statement->text(0));
    return names;
}

// The first list is taken by value, so extending it leaves the shared constants alone.
Names joined(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Names created_connection_columns{
    "id", "provider", "label", "source_locator", "enabled", "status", "source", "last_updated_at", "last_error",
    "capture_state", "identity_user_id", "identity_display_name", "identity_plan", "updated_at"};
// The order matters: SQLite puts an added column at the end of the table, so this list must follow
// the order in which opening adds them.
const Names added_connection_columns{
    "kind", "custom_label", "reset_credits", "hidden_windows", "alert_low_quota", "alert_reset_soon",
    "alert_reset_happened", "auto_ping_enabled", "last_auto_ping_reset_key", "last_auto_ping_at",
    "last_auto_ping_error", "auto_ping_observed_reset_at", "last_auto_ping_attempt_at"};
const Names created_window_columns{"snapshot_id", "window_key", "label", "used_percent", "resets_at"};
const Names added_window_columns{"unlimited", "amount", "paid"};

// What the first release wrote: only the columns of the CREATE statements.
constexpr std::string_view first_release_schema = R"sql(
CREATE TABLE provider_connections (
    id TEXT PRIMARY KEY, provider TEXT NOT NULL, label TEXT NOT NULL, source_locator TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1, status TEXT NOT NULL DEFAULT 'stale',
    source TEXT NOT NULL DEFAULT 'Not refreshed', last_updated_at TEXT, last_error TEXT, capture_state TEXT,
    identity_user_id TEXT, identity_display_name TEXT, identity_plan TEXT, updated_at TEXT NOT NULL);
CREATE UNIQUE INDEX provider_locator ON provider_connections(provider, source_locator);
CREATE TABLE quota_snapshots (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    connection_id TEXT NOT NULL REFERENCES provider_connections(id) ON DELETE CASCADE,
    captured_at TEXT NOT NULL, source TEXT NOT NULL);
CREATE INDEX quota_snapshots_recent ON quota_snapshots(connection_id, captured_at DESC);
CREATE TABLE quota_windows (
    snapshot_id INTEGER NOT NULL REFERENCES quota_snapshots(id) ON DELETE CASCADE,
    window_key TEXT NOT NULL, label TEXT NOT NULL, used_percent REAL NOT NULL, resets_at TEXT,
    PRIMARY KEY (snapshot_id, window_key));
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE notification_events (
    event_key TEXT PRIMARY KEY,
    connection_id TEXT NOT NULL REFERENCES provider_connections(id) ON DELETE CASCADE,
    kind TEXT NOT NULL, created_at TEXT NOT NULL);
INSERT INTO provider_connections(id, provider, label, source_locator, status, source, last_updated_at, updated_at)
    VALUES ('old', 'codex', 'Old account', 'old@example.com', 'ready', 'ChatGPT subscription API',
            '2024-05-01T10:00:00+00:00', '2024-05-01T10:00:00+00:00');
INSERT INTO quota_snapshots(connection_id, captured_at, source)
    VALUES ('old', '2024-05-01T10:00:00+00:00', 'ChatGPT subscription API');
INSERT INTO quota_windows(snapshot_id, window_key, label, used_percent, resets_at)
    VALUES (1, 'session', 'Session', 12.5, NULL);
INSERT INTO settings(key, value) VALUES ('remote_port', '4545'), ('remote_token', 'x'), ('language', 'de');
)sql";

// Opens the file without the database class, so no tables are created or upgraded and a test can
// lay down an old schema first. A failure throws, which ends the test at once.
db::Connection plain_connection(const std::filesystem::path& path) {
    auto opened = db::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!opened) throw std::runtime_error(opened.error());
    return std::move(*opened);
}

}  // namespace

TEST(Schema, FirstOpenCreatesFolderTablesColumnsAndVersion) {
    // The folder is declared first and so destroyed last, after the database and connection that
    // use files in it.
    testing_support::TempDir dir;
    // Neither folder of this path exists yet, and one has a space in its name.
    const auto path = dir / "nested/app data/pelso-quota.sqlite3";
    auto database = open_database(path);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(database.path(), path);

    auto c = connect(database);
    EXPECT_EQ(schema_names(c, "table"),
              (Names{"notification_events", "provider_connections", "quota_snapshots", "quota_windows", "settings"}));
    EXPECT_EQ(schema_names(c, "index"),
              (Names{"provider_locator", "quota_snapshots_latest", "quota_snapshots_recent"}));
    // A new file must end up with the same column order as an upgraded first release: the created
    // columns, then the added ones.
    EXPECT_EQ(column_names(c, "provider_connections"), joined(created_connection_columns, added_connection_columns));
    EXPECT_EQ(column_names(c, "quota_windows"), joined(created_window_columns, added_window_columns));
    EXPECT_EQ(query_number(c, "PRAGMA user_version"), 1);
    EXPECT_EQ(query_text(c, "PRAGMA journal_mode"), "wal");
    // SQLite keeps this setting per connection and not in the file, so it has to be switched on
    // each time one is opened. Without it the cascades and reference checks would do nothing.
    EXPECT_EQ(query_number(c, "PRAGMA foreign_keys"), 1);
}

TEST(Schema, OpenFailsWithTheSystemMessageWhenTheFolderCannotBeMade) {
    testing_support::TempDir dir;
    // The stream is a temporary that closes at the end of the statement, so the file is in place
    // before the open. As a plain file in the middle of the path, it stops the folders from being
    // made.
    std::ofstream(dir / "blocker") << "a file, not a folder";
    auto opened = db::Database::open(dir / "blocker/inside/pelso-quota.sqlite3");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), std::make_error_code(std::errc::not_a_directory).message());
}

TEST(Schema, OlderDatabasesGainExactlyTheMissingColumns) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> already_added;  // table, column
        int user_version;
        // Obsolete settings are removed only when an unversioned file is upgraded. A file already
        // at version 1 keeps them, because the user may have set them since.
        bool keeps_obsolete_settings;
    };
    for (const auto& c : std::vector<Case>{
             {"first release, unversioned", {}, 0, false},
             {"first release, versioned", {}, 1, true},
             {"half migrated, unversioned",
              {{"provider_connections", "kind"}, {"provider_connections", "custom_label"},
               {"quota_windows", "unlimited"}, {"provider_connections", "reset_credits"}},
              0, false},
         }) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const auto path = dir / "pelso-quota.sqlite3";
        // The expected order is built in three steps: the first release's columns, those the case
        // added by hand, and then the missing ones in upgrade order.
        Names connection_columns = created_connection_columns;
        Names window_columns = created_window_columns;
        {
            // The inner scope closes this connection before the file is opened again for the
            // upgrade.
            auto old = plain_connection(path);
            ASSERT_TRUE(old.execute(first_release_schema));
            for (const auto& [table, column] : c.already_added) {
                // The definitions matter because opening skips columns that exist. The flag and
                // kind defaults checked below then come from the definition given here.
                const std::string definition = column == "kind"        ? "TEXT NOT NULL DEFAULT 'oauth'"
                                               : column == "unlimited" ? "INTEGER NOT NULL DEFAULT 0"
                                                                       : "TEXT";
                ASSERT_TRUE(old.execute("ALTER TABLE " + table + " ADD COLUMN " + column + " " + definition));
                (table == "quota_windows" ? window_columns : connection_columns).push_back(column);
            }
            ASSERT_TRUE(old.execute("PRAGMA user_version = " + std::to_string(c.user_version)));
        }
        // Only names not yet in the list are appended. In the half migrated case kind,
        // custom_label and reset_credits are there already, so the first one added is
        // hidden_windows.
        for (const auto& column : added_connection_columns)
            if (std::find(connection_columns.begin(), connection_columns.end(), column) == connection_columns.end())
                connection_columns.push_back(column);
        for (const auto& column : added_window_columns)
            if (std::find(window_columns.begin(), window_columns.end(), column) == window_columns.end())
                window_columns.push_back(column);

        auto database = open_database(path);
        auto conn = connect(database);
        EXPECT_EQ(column_names(conn, "provider_connections"), connection_columns);
        EXPECT_EQ(column_names(conn, "quota_windows"), window_columns);
        EXPECT_EQ(schema_names(conn, "index"),
                  (Names{"provider_locator", "quota_snapshots_latest", "quota_snapshots_recent"}));
        // The old row reads the defaults: 'oauth', NULL texts (1 = IS NULL) and 0 switches.
        EXPECT_EQ(query_text(conn,
                             "SELECT kind || (custom_label IS NULL) || (reset_credits IS NULL) || "
                             "(hidden_windows IS NULL) || alert_low_quota || alert_reset_soon || "
                             "alert_reset_happened || auto_ping_enabled || (last_auto_ping_reset_key IS NULL) || "
                             "(last_auto_ping_at IS NULL) || (last_auto_ping_error IS NULL) || "
                             "(auto_ping_observed_reset_at IS NULL) || (last_auto_ping_attempt_at IS NULL) "
                             "FROM provider_connections"),
                  "oauth111000011111");
        // The three digits are unlimited 0, amount NULL and paid 0, so the old window reads as an
        // ordinary one.
        EXPECT_EQ(query_text(conn, "SELECT unlimited || (amount IS NULL) || paid FROM quota_windows"), "010");
        EXPECT_EQ(query_number(conn, "PRAGMA user_version"), 1);
        // The old file holds two settings with this prefix, the port and the token, so the count
        // is either 2 or 0. The language must survive in both cases.
        EXPECT_EQ(query_number(conn, "SELECT COUNT(*) FROM settings WHERE key LIKE 'remote_%'"),
                  c.keeps_obsolete_settings ? 2 : 0);
        EXPECT_EQ(query_text(conn, "SELECT value FROM settings WHERE key = 'language'"), "de");

        auto state = database.dashboard_state();
        ASSERT_TRUE(state) << state.error();
        ASSERT_EQ(state->connections.size(), 1u);
        // The old row has to work through the normal reading path too, with the added fields at
        // their defaults.
        EXPECT_EQ(state->connections[0].windows, (std::vector<model::QuotaWindow>{{"session", "Session", 12.5}}));
        EXPECT_EQ(state->connections[0].status, model::ConnectionStatus::Ready);
        EXPECT_FALSE(state->connections[0].custom_label);
    }
}

TEST(Schema, ReopeningChangesNothingAndKeepsSettings) {
    testing_support::TempDir dir;
    const auto path = dir / "pelso-quota.sqlite3";
    auto first = open_database(path);
    // The key is one of those removed from unversioned files. The first open has already set the
    // version to 1, so the second must leave it alone.
    ASSERT_TRUE(first.put_setting("remote_port", "4545"));
    // The first database object is still alive here, so this also opens the file a second time
    // while it is in use.
    auto second = open_database(path);
    auto c = connect(second);
    EXPECT_EQ(column_names(c, "provider_connections"), joined(created_connection_columns, added_connection_columns));
    EXPECT_EQ(query_text(c, "SELECT value FROM settings WHERE key = 'remote_port'"), "4545");
    EXPECT_EQ(query_number(c, "PRAGMA user_version"), 1);
}

TEST(Schema, LocalRowsVanishAtOpenWithTheirReadingsAndClaims) {
    testing_support::TempDir dir;
    const auto path = dir / "pelso-quota.sqlite3";
    {
        auto database = open_database(path);
        ASSERT_TRUE(database.upsert_connections({{"local-1", model::Provider::Claude, "Local", "here"},
                                                 {"kept", model::Provider::Codex, "Kept", "there"}}));
        // Both connections get the same readings and one claim each, so what remains afterwards
        // can be compared directly.
        for (const char* id : {"local-1", "kept"}) {
            ASSERT_TRUE(database.save_reading(id, {"test", {{"a", "A", 1}, {"b", "B", 2}}}));
            ASSERT_TRUE(*database.claim_notification(std::string("event-") + id, id, "low_quota"));
        }
        auto c = connect(database);
        // The row is marked as local only after its readings and claim exist, since the removal at
        // the next open has to take them along.
        ASSERT_TRUE(c.execute("UPDATE provider_connections SET kind = 'local' WHERE id = 'local-1'"));
    }
    auto database = open_database(path);
    auto c = connect(database);
    EXPECT_EQ(query_text(c, "SELECT group_concat(id) FROM provider_connections"), "kept");
    EXPECT_EQ(query_text(c, "SELECT group_concat(DISTINCT connection_id) FROM quota_snapshots"), "kept");
    // Four windows were saved, two for each connection. The two left belong to the kept one, so
    // the removal reached the windows through their snapshot.
    EXPECT_EQ(query_number(c, "SELECT COUNT(*) FROM quota_windows"), 2);
    EXPECT_EQ(query_text(c, "SELECT group_concat(event_key) FROM notification_events"), "event-kept");
}

TEST(Schema, SnapshotOfAnUnknownConnectionFailsOnTheForeignKey) {
    testing_support::TempDir dir;
    auto database = open_database(dir / "pelso-quota.sqlite3");
    auto c = connect(database);
    // The raw insert shows that the reference is enforced by SQLite itself on this connection,
    // before the same error is expected from saving a reading.
    auto inserted = c.run("INSERT INTO quota_snapshots(connection_id, captured_at, source) VALUES (?1, ?2, ?3)",
                          "nobody", "2025-01-01T00:00:00+00:00", "test");
    ASSERT_FALSE(inserted);
    EXPECT_EQ(inserted.error(), "FOREIGN KEY constraint failed");

    auto saved = database.save_reading("nobody", {"test", {{"a", "A", 1}}});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "FOREIGN KEY constraint failed");
    // The refused reading must leave neither a snapshot nor a window behind.
    EXPECT_EQ(query_number(c, "SELECT COUNT(*) FROM quota_snapshots"), 0);
    EXPECT_EQ(query_number(c, "SELECT COUNT(*) FROM quota_windows"), 0);
}

TEST(Schema, AddColumnIfMissing) {
    testing_support::TempDir dir;
    auto database = open_database(dir / "pelso-quota.sqlite3");
    auto c = connect(database);
    // The column exists with type TEXT, but only the name is compared, so asking for INTEGER
    // succeeds and adds nothing.
    ASSERT_TRUE(db::Database::add_column_if_missing(c, "settings", "value", "INTEGER"));
    ASSERT_TRUE(db::Database::add_column_if_missing(c, "settings", "note", "TEXT"));
    // Repeating the call is harmless, which lets every open run the same list of additions.
    ASSERT_TRUE(db::Database::add_column_if_missing(c, "settings", "note", "TEXT"));
    EXPECT_EQ(column_names(c, "settings"), (Names{"key", "value", "note"}));
    // Names compare byte for byte, so a differently cased name is a new column for this
    // check, and SQLite, which ignores case, refuses it.
    auto cased = db::Database::add_column_if_missing(c, "settings", "NOTE", "TEXT");
    ASSERT_FALSE(cased);
    EXPECT_EQ(cased.error(), "duplicate column name: NOTE");
    // A missing table is reported with SQLite's own message and is not taken for a table that
    // already has the column.
    auto missing = db::Database::add_column_if_missing(c, "no_such_table", "x", "TEXT");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "no such table: no_such_table");
}
