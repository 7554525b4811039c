/*
 * Checks how connections are stored, changed and deleted in the fixture's database. Rows are made
 * with upsert_connections or the add helper, changed through the setters, and read back both as a
 * model through connection and as raw columns through text and number. Many of the checks concern
 * what must not change: the user's choices at a new sign-in, both settings after a refused value,
 * and the other connection after a deletion.
 */
#include "db/store_fixture.hpp"
#include "model/json_forms.hpp"

#include <functional>
#include <vector>

using namespace db_testing;
using model::ConnectionStatus;
using model::NewConnection;
using model::Provider;
using model::RemoteIdentity;

namespace {

class Connections : public StoreTest {};

}  // namespace

TEST_F(Connections, ANewConnectionTakesTheDefaults) {
    ASSERT_TRUE(database.upsert_connections(
        {{"c1", Provider::Copilot, "GitHub", "octo", RemoteIdentity{"42", std::nullopt, "pro"}},
         {"c2", Provider::Cursor, "Cursor", "me@example.com", std::nullopt}}));
    const auto c = connection("c1");
    EXPECT_EQ(c.provider, Provider::Copilot);
    EXPECT_EQ(c.label, "GitHub");
    EXPECT_EQ(c.source_locator, "octo");
    EXPECT_EQ(c.identity, (RemoteIdentity{"42", std::nullopt, "pro"}));
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(c.status, ConnectionStatus::Stale);
    EXPECT_EQ(c.alerts, model::ConnectionAlerts{});
    EXPECT_EQ(c.auto_ping, model::AutoPingState{});
    EXPECT_FALSE(connection("c2").identity);
    // The calls above give no kind, so both rows must get this one by themselves.
    EXPECT_EQ(text("SELECT group_concat(kind) FROM provider_connections"), "oauth,oauth");
}

TEST_F(Connections, SigningInAgainKeepsTheUsersChoicesAndTheKnownIdentity) {
    add("c1", Provider::Codex, "Old label", RemoteIdentity{"u1", "Ann", "plus"});
    // These settings all differ from what a new connection starts with, so an upsert that reset
    // one of them would be noticed.
    ASSERT_TRUE(database.set_enabled("c1", false));
    ASSERT_TRUE(database.set_custom_label("c1", "Mine"));
    ASSERT_TRUE(database.save_failure("c1", ConnectionStatus::NeedsLogin, "expired"));
    ASSERT_TRUE(database.set_connection_alerts("c1", {true, false, true}));
    ASSERT_TRUE(database.set_hidden_windows("c1", {"weekly"}));

    // The row is found by its id. It takes the new label and locator but stays with Codex although
    // Claude is given, and an absent identity leaves the stored one as it was.
    ASSERT_TRUE(database.upsert_connections({{"c1", Provider::Claude, "New label", "new-locator", std::nullopt}}));
    auto c = connection("c1");
    EXPECT_EQ(c.label, "New label");
    EXPECT_EQ(c.source_locator, "new-locator");
    EXPECT_EQ(c.provider, Provider::Codex);
    EXPECT_EQ(c.identity, (RemoteIdentity{"u1", "Ann", "plus"}));
    EXPECT_FALSE(c.enabled);
    EXPECT_EQ(c.status, ConnectionStatus::NeedsLogin);
    EXPECT_EQ(c.custom_label, "Mine");
    EXPECT_EQ(c.alerts, (model::ConnectionAlerts{true, false, true}));
    EXPECT_EQ(c.hidden_windows, std::vector<std::string>{"weekly"});

    // An identity is merged member by member: "Bob" replaces "Ann", while the two absent members
    // keep "u1" and "plus".
    ASSERT_TRUE(database.upsert_connections(
        {{"c1", Provider::Codex, "New label", "new-locator", RemoteIdentity{std::nullopt, "Bob", std::nullopt}}}));
    EXPECT_EQ(connection("c1").identity, (RemoteIdentity{"u1", "Bob", "plus"}));
}

TEST_F(Connections, AnUpsertThatClashesStoresNothingOfTheList) {
    add("taken", Provider::Claude, "Taken");
    // The first entry is valid and comes before the clash, so it would be stored if the list were
    // not written as a whole. The second has the provider and the locator of the row added above.
    auto stored = database.upsert_connections({{"fresh", Provider::Codex, "Fresh", "somewhere", std::nullopt},
                                               {"other", Provider::Claude, "Other", "locator-taken", std::nullopt}});
    ASSERT_FALSE(stored);
    // SQLite's own message, passed on unchanged.
    EXPECT_EQ(stored.error(),
              "UNIQUE constraint failed: provider_connections.provider, provider_connections.source_locator");
    EXPECT_EQ(text("SELECT group_concat(id) FROM provider_connections"), "taken");
}

TEST_F(Connections, SettersOfAMissingConnection) {
    struct Case {
        const char* name;
        std::function<Result<void>(const db::Database&)> call;
        // True where a missing row is reported as an error. The four calls that store a failure, a
        // ping result or an observation succeed instead and change nothing.
        bool fails;
    };
    const std::string id = "nobody";
    for (const auto& c : std::vector<Case>{
             {"set_enabled", [&](const auto& d) { return d.set_enabled(id, true); }, true},
             {"set_custom_label", [&](const auto& d) { return d.set_custom_label(id, "x"); }, true},
             {"set_custom_label none", [&](const auto& d) { return d.set_custom_label(id, std::nullopt); }, true},
             {"set_hidden_windows", [&](const auto& d) { return d.set_hidden_windows(id, {}); }, true},
             {"set_connection_alerts", [&](const auto& d) { return d.set_connection_alerts(id, {}); }, true},
             {"delete_connection", [&](const auto& d) { return d.delete_connection(id); }, true},
             {"set_auto_ping_enabled", [&](const auto& d) { return d.set_auto_ping_enabled(id, true); }, true},
             {"save_failure", [&](const auto& d) { return d.save_failure(id, ConnectionStatus::Error, "e"); }, false},
             {"save_auto_ping_failure", [&](const auto& d) { return d.save_auto_ping_failure(id, "e"); }, false},
             {"save_auto_ping_success", [&](const auto& d) { return d.save_auto_ping_success(id, "k", "t"); }, false},
             {"set_auto_ping_observation", [&](const auto& d) { return d.set_auto_ping_observation(id, "t"); }, false},
         }) {
        const auto result = c.call(database);
        if (c.fails) EXPECT_EQ(failure(result), "The connection does not exist.") << c.name;
        else EXPECT_TRUE(result) << c.name << ": " << result.error();
    }
    // A call that succeeded by creating the row would be found here.
    EXPECT_EQ(number("SELECT COUNT(*) FROM provider_connections"), 0);
}

TEST_F(Connections, CustomLabelsAreTrimmedAndBlankMeansNone) {
    struct Case {
        const char* name;
        std::optional<std::string_view> label;
        std::optional<std::string> stored;
    };
    add("c1");
    // White space goes by Unicode, not just ASCII: no-break, ideographic and em spaces, the line
    // separator and U+0085 are trimmed, but the zero-width space is kept as part of the label.
    for (const auto& c : std::vector<Case>{
             {"plain", "Work", "Work"},
             {"spaces around", "  Work laptop \t", "Work laptop"},
             {"unicode spaces around", "\u00A0\u3000Team\u2003\u2028\n", "Team"},
             {"only spaces", "   ", std::nullopt},
             {"only unicode spaces", "\u00A0\u205F\u0085", std::nullopt},
             {"empty", "", std::nullopt},
             {"none", std::nullopt, std::nullopt},
             {"zero-width space is not white space", "\u200BX", "\u200BX"},
         }) {
        // All cases use one row. "only spaces" comes right after "Team" was stored, so the null
        // there shows that a blank label clears the old one.
        ASSERT_TRUE(database.set_custom_label("c1", c.label)) << c.name;
        EXPECT_EQ(text("SELECT custom_label FROM provider_connections"), c.stored) << c.name;
        EXPECT_EQ(connection("c1").custom_label, c.stored) << c.name;
    }
    // The last case left a label. Without one, the member is left out of the JSON altogether and
    // not written as null.
    EXPECT_EQ(model::to_json(connection("c1")).count("customLabel"), 1u);
    ASSERT_TRUE(database.set_custom_label("c1", " "));
    EXPECT_EQ(model::to_json(connection("c1")).count("customLabel"), 0u);
}

TEST_F(Connections, HiddenWindowsKeepTheirOrderAndEmptyIsNull) {
    add("c1");
    ASSERT_TRUE(database.set_hidden_windows("c1", {"weekly", "session"}));
    // Stored as a JSON array in the order given; sorting would put "session" first.
    EXPECT_EQ(text("SELECT hidden_windows FROM provider_connections"), R"(["weekly","session"])");
    EXPECT_EQ(connection("c1").hidden_windows, (std::vector<std::string>{"weekly", "session"}));
    ASSERT_TRUE(database.set_hidden_windows("c1", {}));
    // An empty list is stored as NULL and not as "[]", and its member is left out of the JSON as
    // well.
    EXPECT_EQ(text("SELECT hidden_windows FROM provider_connections"), std::nullopt);
    EXPECT_EQ(model::to_json(connection("c1")).count("hiddenWindows"), 0u);
}

TEST_F(Connections, ALabelAndHiddenWindowKeysAreHeldToAWindowsBounds) {
    add("c1");
    // "é" is two bytes and one character: the bounds count characters.
    const auto text = [](std::size_t characters) {
        // 256 of these take 512 bytes, so a bound that counted bytes would refuse the longest
        // label allowed. Within this test the lambda hides the fixture's function of the same
        // name.
        std::string out;
        for (std::size_t i = 0; i < characters; ++i) out += "\u00E9";
        return out;
    };
    // The keys are all different, so dropping duplicates could not bring 65 down to the limit.
    const auto keys = [](std::size_t count) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back("k" + std::to_string(i));
        return out;
    };
    // No refusal means that the call must succeed.
    struct Case { const char* name; std::function<Result<void>()> store; std::optional<std::string> refusal; };
    // Each bound is tried at its limit and one past it. The label with spaces has 258 characters
    // as given and is accepted, so the length is taken after trimming. The long key stands second,
    // so checking the first key alone would not be enough.
    for (const auto& c : std::vector<Case>{
             {"a label of 256 characters", [&] { return database.set_custom_label("c1", text(256)); }, std::nullopt},
             {"a label of 256 characters and white space around",
              [&] { return database.set_custom_label("c1", " " + text(256) + " "); }, std::nullopt},
             {"a label of 257 characters", [&] { return database.set_custom_label("c1", text(257)); },
              "The label is longer than 256 characters."},
             {"64 keys", [&] { return database.set_hidden_windows("c1", keys(64)); }, std::nullopt},
             {"65 keys", [&] { return database.set_hidden_windows("c1", keys(65)); },
              "More than 64 windows cannot be hidden."},
             {"a key of 256 characters", [&] { return database.set_hidden_windows("c1", {"a", text(256)}); },
              std::nullopt},
             {"a key of 257 characters", [&] { return database.set_hidden_windows("c1", {"a", text(257)}); },
              "A window key is longer than 256 characters."},
         }) {
        // Both settings are put back before each case, so that a change can be told from what an
        // earlier case left.
        ASSERT_TRUE(database.set_custom_label("c1", "kept"));
        ASSERT_TRUE(database.set_hidden_windows("c1", {"kept"}));
        EXPECT_EQ(failure(c.store()), c.refusal.value_or("(succeeded)")) << c.name;
        const auto stored = connection("c1");
        const bool unchanged = stored.custom_label == "kept" && stored.hidden_windows == std::vector<std::string>{"kept"};
        // Each case writes one of the two settings. A success therefore changes that one, and a
        // refusal must leave both as they were.
        EXPECT_EQ(unchanged, c.refusal.has_value()) << c.name;
    }
}

TEST_F(Connections, EnabledAndAlertSwitches) {
    add("c1");
    ASSERT_TRUE(database.set_enabled("c1", false));
    EXPECT_FALSE(connection("c1").enabled);
    ASSERT_TRUE(database.set_enabled("c1", true));
    EXPECT_TRUE(connection("c1").enabled);
    // One switch is on at a time, so two that were mixed up in storage would show.
    for (const model::ConnectionAlerts alerts : {model::ConnectionAlerts{true, false, false},
                                                 model::ConnectionAlerts{false, true, false},
                                                 model::ConnectionAlerts{false, false, true}}) {
        ASSERT_TRUE(database.set_connection_alerts("c1", alerts));
        EXPECT_EQ(connection("c1").alerts, alerts);
    }
}

TEST_F(Connections, DeletingRemovesEverythingOfThatConnectionOnce) {
    add("gone");
    add("kept", Provider::Codex);
    for (const char* id : {"gone", "kept"}) {
        // Two windows in the first reading and one in the second make three for each connection,
        // six in all.
        ASSERT_TRUE(database.save_reading(id, {"test", {{"a", "A", 1}, {"b", "B", 2}}}));
        ASSERT_TRUE(database.save_reading(id, {"test", {{"a", "A", 3}}}));
        // The star takes the bool out of the result, so this checks that the event was really
        // claimed and not just that the call worked.
        ASSERT_TRUE(*database.claim_notification(std::string("event-") + id, id, "low_quota"));
    }
    ASSERT_TRUE(database.delete_connection("gone"));
    EXPECT_EQ(text("SELECT group_concat(id) FROM provider_connections"), "kept");
    EXPECT_EQ(number("SELECT COUNT(*) FROM quota_snapshots WHERE connection_id = 'gone'"), 0);
    // Counts the whole table: the three left are those of "kept", and a window left behind by
    // "gone" would raise the number.
    EXPECT_EQ(number("SELECT COUNT(*) FROM quota_windows"), 3);
    EXPECT_EQ(text("SELECT group_concat(event_key) FROM notification_events"), "event-kept");
    // The row is gone after the first call, so a second deletion reports the missing connection.
    EXPECT_EQ(failure(database.delete_connection("gone")), "The connection does not exist.");
}
