/*
 * Checks how quota readings and failures are stored and how they come back as the dashboard state.
 * A reading adds a snapshot with its windows and updates the connection's row, while a failure
 * changes the status and error but leaves the windows alone. The tests save through the database,
 * sometimes alter rows with raw SQL, and then read through the state or a single connection. They
 * also cover rollback, ordering, unknown providers, damaged texts, concurrent use and size limits.
 */
#include "db/store_fixture.hpp"
#include "model/bounds.hpp"
#include "model/json_forms.hpp"
#include "support/time.hpp"

#include <functional>
#include <thread>
#include <vector>

using namespace db_testing;
using model::ConnectionStatus;
using model::Provider;
using model::QuotaAmount;
using model::QuotaReading;
using model::QuotaWindow;
using model::RemoteIdentity;
using model::ResetCredit;

namespace {

using Windows = std::vector<QuotaWindow>;

// The three windows cover the optional parts: a reset time without an amount, a full amount with
// the paid flag, and an unlimited window whose amount lacks its used part. Their keys are not in
// alphabetical order, so a comparison with this list also checks that the stored order is kept.
const Windows sample_windows{
    {"session", "Session", 42.5, "2025-06-01T10:00:00+00:00"},
    {"weekly", "Weekly", 7, std::nullopt, false, QuotaAmount{1.5, 10, "credits", 2}, true},
    {"unlimited", "Unlimited", 0, std::nullopt, true, QuotaAmount{std::nullopt, 5}},
};

class Readings : public StoreTest {};

}  // namespace

// A row that was only added must still give a complete state: the defaults are filled in, and the
// JSON leaves out the absent update time and error.
TEST_F(Readings, AConnectionWithoutReadingsIsStaleAndNotRefreshed) {
    add("c1");
    const auto s = state();
    ASSERT_EQ(s.connections.size(), 1u);
    const auto& c = s.connections[0];
    EXPECT_EQ(c.status, ConnectionStatus::Stale);
    EXPECT_EQ(c.source, "Not refreshed");
    EXPECT_TRUE(c.enabled);
    EXPECT_FALSE(c.last_updated_at);
    EXPECT_TRUE(c.windows.empty());
    EXPECT_FALSE(s.refreshed_at);
    EXPECT_EQ(model::write(c), R"({"id":"c1","provider":"claude","label":"Label","sourceLocator":"locator-c1",)"
                               R"("enabled":true,"status":"stale","source":"Not refreshed",)"
                               R"("alerts":{"lowQuota":false,"resetSoon":false,"resetHappened":false},)"
                               R"("autoPing":{"enabled":false},"windows":[]})");
}

TEST_F(Readings, AReadingBecomesTheConnectionsWindowsInOrder) {
    add("c1");
    // The failure goes in first so that the reading has an error status and message to clear.
    ASSERT_TRUE(database.save_failure("c1", ConnectionStatus::Error, "boom"));
    ASSERT_TRUE(database.save_reading("c1", {"Claude subscription API", sample_windows}));
    const auto s = state();
    const auto& c = s.connections.at(0);
    // Session, weekly, unlimited is the order of the reading. Sorting by window key would put
    // unlimited before weekly and fail here.
    EXPECT_EQ(c.windows, sample_windows);
    EXPECT_EQ(c.status, ConnectionStatus::Ready);
    EXPECT_EQ(c.source, "Claude subscription API");
    EXPECT_FALSE(c.last_error);
    ASSERT_TRUE(c.last_updated_at);
    EXPECT_TRUE(support::parse_rfc3339(*c.last_updated_at));
    EXPECT_EQ(s.refreshed_at, c.last_updated_at);
    // One time for the whole operation.
    EXPECT_EQ(text("SELECT captured_at FROM quota_snapshots"), c.last_updated_at);
    EXPECT_EQ(text("SELECT updated_at FROM provider_connections"), c.last_updated_at);
    EXPECT_EQ(text("SELECT amount FROM quota_windows WHERE window_key = 'weekly'"),
              R"({"used":1.5,"total":10.0,"unit":"credits","overage":2.0})");
    // A window without an amount must leave the column NULL, not hold a JSON text.
    EXPECT_EQ(text("SELECT amount FROM quota_windows WHERE window_key = 'session'"), std::nullopt);
}

TEST_F(Readings, AReadingWithoutWindowsShowsNoWindowsAndIsReady) {
    add("c1");
    ASSERT_TRUE(database.save_reading("c1", {"first", sample_windows}));
    // An empty reading still counts as the newest one, so it adds a second snapshot and hides the
    // three windows of the first.
    ASSERT_TRUE(database.save_reading("c1", {"second", {}}));
    const auto c = connection("c1");
    EXPECT_TRUE(c.windows.empty());
    EXPECT_EQ(c.status, ConnectionStatus::Ready);
    EXPECT_EQ(number("SELECT COUNT(*) FROM quota_snapshots"), 2);
}

TEST_F(Readings, TheLatestSnapshotIsTheLastInsertedNotTheLatestCaptured) {
    add("c1");
    ASSERT_TRUE(database.save_reading("c1", {"old", {{"old", "Old", 1}}}));
    ASSERT_TRUE(database.save_reading("c1", {"new", {{"new", "New", 2}}}));
    // The newer snapshot is dated back to the year 2000. Choosing by captured_at would now return
    // the window "old", while choosing by insertion returns "new".
    exec("UPDATE quota_snapshots SET captured_at = '2000-01-01T00:00:00+00:00' WHERE source = 'new'");
    EXPECT_EQ(connection("c1").windows, (Windows{{"new", "New", 2}}));
}

TEST_F(Readings, AFailedReadingLeavesTheConnectionExactlyAsBefore) {
    add("c1", Provider::Codex, "Work", RemoteIdentity{"u1", "Ann", "plus"});
    ASSERT_TRUE(database.save_reading("c1", {"good", sample_windows, std::vector<ResetCredit>{{"r1"}}}));
    const auto before = state();
    const auto snapshots = number("SELECT COUNT(*) FROM quota_snapshots");

    // Both windows use the key "same", which breaks the uniqueness of key within a snapshot. The
    // reading also carries an empty credit list and another identity, so any part saved in spite
    // of the error would show up in the state.
    const QuotaReading clashing{"bad", {{"same", "One", 1}, {"same", "Two", 2}}, std::vector<ResetCredit>{},
                                RemoteIdentity{"u2", "Bob", "pro"}};
    auto saved = database.save_reading("c1", clashing);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "UNIQUE constraint failed: quota_windows.snapshot_id, quota_windows.window_key");
    // Comparing the whole state covers the identity, credits, windows, status and times together.
    EXPECT_EQ(state(), before);
    EXPECT_EQ(number("SELECT COUNT(*) FROM quota_snapshots"), snapshots);
    // The first of the two windows is valid on its own, so a count of 1 would mean that the insert
    // was not undone with the rest.
    EXPECT_EQ(number("SELECT COUNT(*) FROM quota_windows WHERE window_key = 'same'"), 0);
}

TEST_F(Readings, IdentityPartsReplaceOnlyWhatTheReadingCarries) {
    struct Case {
        const char* name;
        std::optional<RemoteIdentity> reading;
        std::optional<RemoteIdentity> want;
    };
    const RemoteIdentity stored{"u1", "Ann", "plus"};
    // Each identity part is merged separately. With u1, Ann and plus stored, a reading that has
    // only the plan "pro" gives u1, Ann and pro.
    for (const auto& c : std::vector<Case>{
             {"no identity keeps all", std::nullopt, stored},
             {"empty identity keeps all", RemoteIdentity{}, stored},
             {"only a plan", RemoteIdentity{std::nullopt, std::nullopt, "pro"}, RemoteIdentity{"u1", "Ann", "pro"}},
             {"everything", RemoteIdentity{"u2", "Bob", "team"}, RemoteIdentity{"u2", "Bob", "team"}},
         }) {
        SCOPED_TRACE(c.name);
        add("c1", Provider::Claude, "Label", stored);
        ASSERT_TRUE(database.save_reading("c1", {"test", {}, std::nullopt, c.reading}));
        EXPECT_EQ(connection("c1").identity, c.want);
        ASSERT_TRUE(database.delete_connection("c1"));
    }
    add("bare");
    ASSERT_TRUE(database.save_reading("bare", {"test", {}, std::nullopt, RemoteIdentity{}}));
    // When all three parts are absent the connection has no identity at all, not an identity with
    // empty parts.
    EXPECT_FALSE(connection("bare").identity);
    ASSERT_TRUE(database.save_reading("bare", {"test", {}, std::nullopt, RemoteIdentity{std::nullopt, "Cy"}}));
    EXPECT_EQ(connection("bare").identity, (RemoteIdentity{std::nullopt, "Cy", std::nullopt}));
}

TEST_F(Readings, ResetCreditsAbsentKeepTheListAndEmptyReplacesIt) {
    add("c1");
    const std::vector<ResetCredit> credits{{"r1", "First", "2025-01-01T00:00:00+00:00"}, {"r2"}};
    ASSERT_TRUE(database.save_reading("c1", {"test", {}, credits}));
    EXPECT_EQ(connection("c1").reset_credits, credits);

    // An absent list means the reading says nothing about credits, so the stored ones stay. An
    // empty list, as in the next step, says there are none and replaces them.
    ASSERT_TRUE(database.save_reading("c1", {"test", {}, std::nullopt}));
    EXPECT_EQ(connection("c1").reset_credits, credits);

    ASSERT_TRUE(database.save_reading("c1", {"test", {}, std::vector<ResetCredit>{}}));
    // The empty list is stored as a JSON list and not as NULL, yet the written connection leaves
    // the member out.
    EXPECT_EQ(text("SELECT reset_credits FROM provider_connections"), "[]");
    const auto c = connection("c1");
    EXPECT_TRUE(c.reset_credits.empty());
    EXPECT_EQ(model::to_json(c).count("resetCredits"), 0u);
}

TEST_F(Readings, AFailureKeepsTheLastWindowsUntilTheNextReading) {
    add("c1");
    ASSERT_TRUE(database.save_reading("c1", {"test", sample_windows}));
    const auto stored_at = connection("c1").last_updated_at;
    ASSERT_TRUE(database.save_failure("c1", ConnectionStatus::NeedsLogin, "Login expired."));
    auto c = connection("c1");
    EXPECT_EQ(c.status, ConnectionStatus::NeedsLogin);
    EXPECT_EQ(c.last_error, "Login expired.");
    EXPECT_EQ(c.windows, sample_windows);
    // The update time belongs to the last good reading, so a failure must not move it; otherwise
    // old windows would look fresh.
    EXPECT_EQ(c.last_updated_at, stored_at);

    ASSERT_TRUE(database.save_reading("c1", {"test", {{"w", "W", 3}}}));
    c = connection("c1");
    EXPECT_FALSE(c.last_error);
    EXPECT_EQ(c.status, ConnectionStatus::Ready);

    // A failure for an unknown id is accepted without an error. Saving a reading for such an id
    // does fail, because its snapshot needs an existing connection.
    EXPECT_TRUE(database.save_failure("nobody", ConnectionStatus::Error, "boom"));
}

// The rows are added out of order. Rank decides first: Copilot's "Alpha" comes before the unknown
// row's "AAA", although the label alone would sort the other way. Within Claude, "B" (byte 66)
// comes before "a" (byte 97), which a comparison that ignores case would reverse.
TEST_F(Readings, ConnectionsAreOrderedByProviderRankThenLabelBytes) {
    add("cursor", Provider::Cursor, "beta");
    add("copilot", Provider::Copilot, "Alpha");
    add("gemini", Provider::GeminiCli, "z");
    add("codex", Provider::Codex, "b");
    add("claude-lower", Provider::Claude, "a");
    add("claude-upper", Provider::Claude, "B");
    add("unknown", Provider::Claude, "aa");
    // A provider text this build does not know ranks with the others.
    exec("UPDATE provider_connections SET provider = 'gemini', custom_label = 'AAA' WHERE id = 'unknown'");
    std::vector<std::string> order;
    for (const auto& c : state().connections) order.push_back(c.id);
    EXPECT_EQ(order, (std::vector<std::string>{"claude-upper", "claude-lower", "codex", "gemini", "copilot", "unknown",
                                               "cursor"}));
    EXPECT_EQ(connection("unknown").unknown_provider, "gemini");
}

TEST_F(Readings, AnUnknownProvidersRowIsShownAsAnErrorAndStaysAsStored) {
    add("newer", Provider::Codex, "Newer");
    ASSERT_TRUE(database.save_reading("newer", {"Newer API", sample_windows, std::vector<ResetCredit>{{"r1"}}}));
    // Auto ping is switched on in the row so that the false read back below can only come from the
    // handling of unknown providers.
    exec("UPDATE provider_connections SET provider = 'windsurf', auto_ping_enabled = 1 WHERE id = 'newer'");
    // This reads the raw columns over a separate connection, past the mapping under test, so it
    // shows what is stored and not what is displayed.
    const auto stored = [&] {
        auto c = connect(database);
        return query_text(c, "SELECT provider || ' ' || status || ' ' || COALESCE(last_error, '-') || ' ' || "
                             "auto_ping_enabled || ' ' || (SELECT COUNT(*) FROM quota_windows) FROM provider_connections");
    };
    const auto before = stored();

    const auto c = connection("newer");
    EXPECT_EQ(c.unknown_provider, "windsurf");
    EXPECT_EQ(c.status, ConnectionStatus::Error);
    EXPECT_EQ(c.last_error, "Unknown provider.");
    EXPECT_TRUE(c.windows.empty());
    EXPECT_TRUE(c.reset_credits.empty());
    EXPECT_FALSE(c.auto_ping.enabled);
    EXPECT_EQ(c.label, "Newer");
    const std::string written = model::write(c);
    EXPECT_NE(written.find(R"("provider":"windsurf","label":"Newer")"), std::string::npos) << written;
    // The error status exists only in the mapped result. The source and update time still come
    // from the row.
    EXPECT_NE(written.find(R"("status":"error","source":"Newer API","lastUpdatedAt")"), std::string::npos) << written;
    EXPECT_EQ(stored(), before);
    // Read in order: provider windsurf, status ready, a dash for no error, auto ping 1, and 3
    // stored windows. Showing the row as an error has not changed any of them.
    EXPECT_EQ(before, "windsurf ready - 1 3");

    // A row with an unknown provider can still be deleted by its id.
    ASSERT_TRUE(database.delete_connection("newer"));
    EXPECT_TRUE(state().connections.empty());
}

// The cases share one row and are not undone in between, so damage from earlier cases stays. Each
// check therefore looks only at the field its own statement changed, and reading must go on
// working with several bad texts at once.
TEST_F(Readings, StoredTextsThatDoNotReadGiveDefaults) {
    add("c1");
    // The window starts with a readable amount, so its absence later comes from the damaged text.
    ASSERT_TRUE(database.save_reading("c1", {"test", {{"w", "W", 1, std::nullopt, false, QuotaAmount{1, 2}}}}));
    struct Case {
        const char* name;
        const char* sql;
        std::function<bool(const model::ProviderConnection&)> check;
    };
    for (const auto& c : std::vector<Case>{
             {"credits with one element lacking id",
              R"(UPDATE provider_connections SET reset_credits = '[{"id":"a"},{"title":"b"}]')",
              [](const auto& p) { return p.reset_credits.empty(); }},
             {"credits not JSON", "UPDATE provider_connections SET reset_credits = 'nope'",
              [](const auto& p) { return p.reset_credits.empty(); }},
             {"hidden windows not a list", R"(UPDATE provider_connections SET hidden_windows = '{"a":1}')",
              [](const auto& p) { return p.hidden_windows.empty(); }},
             {"hidden windows with a number", R"(UPDATE provider_connections SET hidden_windows = '["a",1]')",
              [](const auto& p) { return p.hidden_windows.empty(); }},
             {"amount without total", R"(UPDATE quota_windows SET amount = '{"used":3}')",
              [](const auto& p) { return !p.windows.at(0).amount; }},
             {"amount not JSON", "UPDATE quota_windows SET amount = '{'",
              [](const auto& p) { return !p.windows.at(0).amount; }},
             {"status in capitals", "UPDATE provider_connections SET status = 'Ready'",
              [](const auto& p) { return p.status == ConnectionStatus::Error; }},
         }) {
        exec(c.sql);
        EXPECT_TRUE(c.check(connection("c1"))) << c.name;
    }
}

TEST_F(Readings, ARowThatCannotBeMappedFailsTheWholeState) {
    add("c1");
    // SQLite keeps a text that is not a number as text even in an INTEGER column, so this update
    // succeeds and the trouble appears only when the row is read.
    exec("UPDATE provider_connections SET enabled = 'yes'");
    auto s = database.dashboard_state();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "column enabled holds text where an integer is expected");
    // Here the lookup itself fails. For an id that does not exist it succeeds and holds an empty
    // value instead.
    EXPECT_FALSE(database.connection_by_id("c1"));
}

TEST_F(Readings, RefreshedAtIsTheLatestReadingOfAnyConnectionEnabledOrNot) {
    add("a", Provider::Claude, "A");
    add("b", Provider::Codex, "B");
    exec("UPDATE provider_connections SET last_updated_at = '2025-01-01T00:00:00+00:00' WHERE id = 'a'");
    exec("UPDATE provider_connections SET last_updated_at = '2025-03-01T00:00:00+00:00' WHERE id = 'b'");
    // The connection with the later time is the one switched off, so skipping disabled rows would
    // give January instead of March.
    ASSERT_TRUE(database.set_enabled("b", false));
    EXPECT_EQ(state().refreshed_at, "2025-03-01T00:00:00+00:00");
}

TEST_F(Readings, ConnectionByIdMatchesExactly) {
    add("Abc");
    EXPECT_EQ(connection("Abc").id, "Abc");
    auto missing = database.connection_by_id("abc");
    // The outer check says the lookup worked, the inner one that no row matched. The ids differ
    // only in the case of one letter.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

TEST_F(Readings, ConcurrentReadingsWaitForEachOther) {
    const std::vector<std::string> ids{"t0", "t1", "t2", "t3"};
    for (const auto& id : ids) add(id, Provider::Claude, id);
    // Each thread writes only to its own slot and the slots are read after the joins, so they need
    // no lock.
    std::vector<std::string> failures(ids.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            for (int n = 0; n < 25; ++n) {
                auto saved = database.save_reading(ids[i], {"test", sample_windows});
                if (!saved) failures[i] = saved.error();
                // Each save is followed by a read of the whole state, so reads also overlap with
                // the writes of other threads. A busy database reported as an error would land in
                // the slot.
                if (auto read = database.dashboard_state(); !read) failures[i] = read.error();
            }
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& f : failures) EXPECT_EQ(f, "");
    // Four threads with 25 readings each make 100 snapshots, so no reading may be lost.
    EXPECT_EQ(number("SELECT COUNT(*) FROM quota_snapshots"), 100);
}

TEST_F(Readings, AReadingOrFailureOfAnySizeIsStoredWithinItsLimits) {
    add("c1");
    Windows many;
    // The keys are all different, so the uniqueness of keys cannot refuse the reading and only the
    // limit on the number of windows applies.
    for (int i = 0; i < 200'000; ++i) many.push_back({"w" + std::to_string(i), "Window", 10});
    ASSERT_TRUE(database.save_reading("c1", {"Claude subscription API", many}));
    EXPECT_EQ(number("SELECT COUNT(*) FROM quota_windows"), static_cast<std::int64_t>(model::max_windows));

    // An overlong message is cut to the limit and the call still succeeds. The auto ping error
    // below follows the same rule in its own column.
    ASSERT_TRUE(database.save_failure("c1", ConnectionStatus::Error, std::string(15'000'000, 'e')));
    EXPECT_EQ(number("SELECT length(last_error) FROM provider_connections"),
              static_cast<std::int64_t>(model::max_error_characters));
    ASSERT_TRUE(database.save_auto_ping_failure("c1", std::string(15'000'000, 'e')));
    EXPECT_EQ(number("SELECT length(last_auto_ping_error) FROM provider_connections"),
              static_cast<std::int64_t>(model::max_error_characters));
}

// What an earlier version stored whole still draws at once: the state read
// back is bounded however much the store holds.
TEST_F(Readings, AStoreHoldingAnOverLongReadingStillGivesASmallState) {
    add("c1");
    // Raw inserts go around the limits that saving a reading applies, so the bounds checked below
    // must come from the reading side.
    exec("INSERT INTO quota_snapshots(connection_id, captured_at, source) VALUES ('c1', 'then', 'Claude')");
    // The recursive query counts from 1 to 200000 and makes one window for each number, all tied
    // to the snapshot just inserted.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
         "INSERT INTO quota_windows(snapshot_id, window_key, label, used_percent) "
         "SELECT (SELECT MAX(id) FROM quota_snapshots), 'w' || i, 'Window', 10 FROM n");
    // 15 MB texts in the row, JSON columns of 200,000 members.
    exec("UPDATE provider_connections SET "
         "last_error = replace(hex(zeroblob(7500000)), '0', 'e'), "
         "label = replace(hex(zeroblob(7500000)), '0', 'l'), "
         "identity_display_name = replace(hex(zeroblob(7500000)), '0', 'd'), "
         "hidden_windows = '[' || replace(hex(zeroblob(200000)), '00', '\"w\",') || '\"w\"]', "
         "reset_credits = '[' || replace(hex(zeroblob(200000)), '00', '{\"id\":\"r\"},') || '{\"id\":\"r\"}]'");
    // Hex writes two digits for each byte, so 7,500,000 zero bytes become 15,000,000 characters,
    // each then replaced by the wanted one. Only window w1 is enlarged, which is the first one
    // read back.
    exec("UPDATE quota_windows SET label = replace(hex(zeroblob(7500000)), '0', 'l'), "
         "resets_at = replace(hex(zeroblob(7500000)), '0', '9') WHERE window_key = 'w1'");

    const auto s = state();
    const auto& c = s.connections.at(0);
    ASSERT_EQ(c.windows.size(), model::max_windows);
    EXPECT_EQ(c.windows[0].label, std::string(model::max_text_characters, 'l'));
    // A label is still useful when cut, but a time is not, so an overlong reset time is read as
    // absent.
    EXPECT_FALSE(c.windows[0].resets_at);
    EXPECT_EQ(c.last_error, std::string(model::max_error_characters, 'e'));
    EXPECT_EQ(c.label, std::string(model::max_text_characters, 'l'));
    // The display name is the only identity part stored, and being too long it is dropped rather
    // than cut, which leaves no identity.
    EXPECT_FALSE(c.identity);
    // Both columns hold well-formed JSON lists of 200,001 elements: one for each of the 200,000
    // zero bytes and a last one without a comma. Over the limit, they read as empty lists and not
    // as shortened ones.
    EXPECT_TRUE(c.hidden_windows.empty());
    EXPECT_TRUE(c.reset_credits.empty());
    // Without the bounds the state was megabytes.
    EXPECT_LT(model::write(s).size(), 1'000'000u);
}
