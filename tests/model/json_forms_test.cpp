/*
 * Pins the exact JSON text that write produces for windows, connections, dashboard state and
 * smaller records, and the way stored provider and status texts turn back into enumerators.
 * Expected strings are compared whole, so member order, omitted members and the spelling of
 * numbers all belong to the contract. Most values are built by position, which ties these tests to
 * the field order of the model structs. The last test runs the other way, from text to
 * enumerators, and ends with a round trip through both conversions.
 */
#include "model/json_forms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace model;

// An optional member that is unset leaves no trace in the text instead of a null. usedPercent
// differs: it is written even when it holds no finite number.
TEST(JsonForms, WindowsWriteOnlyTheMembersThatAreSet) {
    struct Case { const char* name; QuotaWindow window; const char* want; };
    // JSON has no spelling for NaN or infinity, so both become null while the member stays in
    // place.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rows fill QuotaWindow in the order key, label, used percent, reset time, unlimited, amount,
    // paid. A false unlimited or paid is dropped like an absent optional. Whole doubles keep a
    // fraction, so a total of 10 is written as 10.0. Control characters without a short escape use
    // the four-digit form, while UTF-8 text passes through unchanged.
    for (const auto& c : std::vector<Case>{
             {"bare", {"session", "Session", 42.5}, R"({"key":"session","label":"Session","usedPercent":42.5})"},
             {"not finite", {"w", "W", nan}, R"({"key":"w","label":"W","usedPercent":null})"},
             {"infinite", {"w", "W", std::numeric_limits<double>::infinity()},
              R"({"key":"w","label":"W","usedPercent":null})"},
             {"everything",
              {"k", "L", 0.1, "2025-01-01T00:00:00Z", true, QuotaAmount{1.5, 10, "credits", 2}, true},
              R"({"key":"k","label":"L","usedPercent":0.1,"resetsAt":"2025-01-01T00:00:00Z","unlimited":true,)"
              R"("amount":{"used":1.5,"total":10.0,"unit":"credits","overage":2.0},"paid":true})"},
             {"amount with only a total", {"k", "L", 3, std::nullopt, false, QuotaAmount{std::nullopt, 5}},
              R"({"key":"k","label":"L","usedPercent":3.0,"amount":{"total":5.0}})"},
             {"escapes", {"a\"b\\c", "\n\t\x01\x1f", 1}, R"({"key":"a\"b\\c","label":"\n\t\u0001\u001f","usedPercent":1.0})"},
             {"utf8 stays", {"é", "日本", 1}, "{\"key\":\"é\",\"label\":\"日本\",\"usedPercent\":1.0}"},
         }) {
        EXPECT_EQ(write(c.window), c.want) << c.name;
    }
}

TEST(JsonForms, RealsUseTheShortestFormThatReadsBack) {
    // 99.99999999999999 needs sixteen digits; rounded to fifteen it would be written as 100.
    for (double value : {0.1, 1.0 / 3.0, 99.99999999999999, 1e-300, 123456789.125}) {
        const std::string text = write(QuotaWindow{"k", "l", value});
        const auto parsed = json::Value::parse(text);
        // Exact comparison is intended: the text must parse to the same double, not to a close
        // one.
        EXPECT_EQ(parsed["usedPercent"].get<double>(), value) << text;
    }
    // Reading back would also succeed with 0.10000000000000001, so the short spelling needs its
    // own check.
    EXPECT_EQ(write(QuotaWindow{"k", "l", 0.1}), R"({"key":"k","label":"l","usedPercent":0.1})");
}

TEST(JsonForms, ConnectionsOmitAbsentMembersButAlwaysCarryTheirLists) {
    // enabled and status are left at their defaults, which is where true and stale in the expected
    // text come from.
    ProviderConnection bare;
    bare.id = "id";
    bare.provider = Provider::GeminiCli;
    bare.label = "Gemini CLI · Account";
    bare.source_locator = "oauth/gemini-cli/a";
    bare.source = "Not refreshed";
    // These three texts are set and yet expected nowhere in the output, which proves that write
    // leaves them out even when they hold a value.
    bare.auto_ping.last_reset_key = "hidden";
    bare.auto_ping.observed_reset_at = "hidden";
    bare.auto_ping.last_attempt_at = "hidden";
    // windows is written even when empty, whereas the empty hidden windows and reset credits are
    // omitted.
    EXPECT_EQ(write(bare),
              R"({"id":"id","provider":"gemini-cli","label":"Gemini CLI · Account","sourceLocator":"oauth/gemini-cli/a",)"
              R"("enabled":true,"status":"stale","source":"Not refreshed",)"
              R"("alerts":{"lowQuota":false,"resetSoon":false,"resetHappened":false},"autoPing":{"enabled":false},"windows":[]})");

    // The copy keeps label, source and locator, which is why a copilot connection still reads
    // Gemini CLI below.
    ProviderConnection full = bare;
    full.provider = Provider::Copilot;
    full.status = ConnectionStatus::NeedsLogin;
    full.enabled = false;
    full.last_updated_at = "t1";
    full.last_error = "e";
    full.custom_label = "Mine";
    // An identity that is present but has no members set is written as an empty object, distinct
    // from an absent identity.
    full.identity = RemoteIdentity{};
    full.alerts.reset_soon = true;
    full.auto_ping = {true, "p", "x"};
    full.windows = {{"w", "W", 1}};
    full.hidden_windows = {"w"};
    full.reset_credits = {{"c1", std::nullopt, "g", std::nullopt}};
    EXPECT_EQ(write(full),
              R"({"id":"id","provider":"copilot","label":"Gemini CLI · Account","sourceLocator":"oauth/gemini-cli/a",)"
              R"("enabled":false,"status":"needs_login","source":"Not refreshed","lastUpdatedAt":"t1","lastError":"e",)"
              R"("customLabel":"Mine","identity":{},"alerts":{"lowQuota":false,"resetSoon":true,"resetHappened":false},)"
              R"("autoPing":{"enabled":true,"lastPingAt":"p","lastError":"x"},"windows":[{"key":"w","label":"W","usedPercent":1.0}],)"
              R"("hiddenWindows":["w"],"resetCredits":[{"id":"c1","grantedAt":"g"}]})");
}

TEST(JsonForms, DashboardStateAndSettings) {
    // A default state has neither a refresh time nor a tray summary, so both members are missing,
    // while the remaining settings appear with their defaults.
    DashboardState empty;
    EXPECT_EQ(write(empty),
              R"({"mode":"native","connections":[],"settings":{"showMenuBarItem":true,"updateChannel":"stable","telemetryEnabled":true}})");

    DashboardState state;
    state.refreshed_at = "2025-01-01T00:00:00+00:00";
    state.settings = {false, TraySummary{"c", "w"}, UpdateChannel::Nightly, false};
    EXPECT_EQ(write(state),
              R"({"mode":"native","connections":[],"refreshedAt":"2025-01-01T00:00:00+00:00",)"
              R"("settings":{"showMenuBarItem":false,"traySummary":{"connectionId":"c","windowKey":"w"},)"
              R"("updateChannel":"nightly","telemetryEnabled":false}})");

    EXPECT_EQ(write(RemoteIdentity{"u", "d", "p"}), R"({"providerUserId":"u","displayName":"d","plan":"p"})");
    EXPECT_EQ(write(ResetCredit{"c", "t", "g", "e"}), R"({"id":"c","title":"t","grantedAt":"g","expiresAt":"e"})");
}

TEST(Enumerations, StoredTextsReadByTheLooseRules) {
    for (const auto& [text, want] : {std::pair{"gemini-cli", Provider::GeminiCli}, {"cursor", Provider::Cursor}}) {
        ProviderConnection known;
        // Claude matches neither row, so a reader that left the provider untouched would fail.
        known.provider = Provider::Claude;
        known.status = ConnectionStatus::Ready;
        read_stored_provider(known, text);
        EXPECT_EQ(known.provider, want) << text;
        EXPECT_EQ(known.unknown_provider, std::nullopt) << text;
        EXPECT_EQ(known.status, ConnectionStatus::Ready) << text;
    }
    // Another version's provider, or a text in the wrong case: never read as a known one.
    for (const char* text : {"gemini", "Codex", ""}) {
        // The fields start with values that the checks below reject, so passing means that
        // read_stored_provider itself replaced or cleared them.
        ProviderConnection unknown;
        unknown.status = ConnectionStatus::Ready;
        unknown.last_error = "an old failure";
        unknown.auto_ping.enabled = true;
        unknown.reset_credits = {ResetCredit{"r"}};
        read_stored_provider(unknown, text);
        // The unrecognised text is kept as it was stored, so it is not lost when the provider
        // cannot be mapped.
        EXPECT_EQ(unknown.unknown_provider, text);
        EXPECT_EQ(unknown.status, ConnectionStatus::Error) << text;
        EXPECT_EQ(unknown.last_error, "Unknown provider.") << text;
        EXPECT_FALSE(unknown.auto_ping.enabled) << text;
        EXPECT_TRUE(unknown.reset_credits.empty()) << text;
    }
    EXPECT_EQ(provider_from_text("gemini"), std::nullopt);
    // Unlike provider_from_text, which answers nullopt, status_from_db maps a text it does not
    // know to Error. Matching is by exact case, so Ready with a capital lands there too.
    EXPECT_EQ(status_from_db("needs_login"), ConnectionStatus::NeedsLogin);
    EXPECT_EQ(status_from_db("stale"), ConnectionStatus::Stale);
    EXPECT_EQ(status_from_db("Ready"), ConnectionStatus::Error);
    EXPECT_EQ(status_from_db("error"), ConnectionStatus::Error);
    // Catches a provider listed in all_providers whose text is written by to_text but not read
    // back by provider_from_text.
    for (Provider p : all_providers) EXPECT_EQ(provider_from_text(to_text(p)), p);
}
