/*
 * Checks how a dashboard state becomes the tray's window and title, and how publishing sends both
 * out. The choice and the rounding are tested as plain functions on values built in memory, with
 * small builders that set the fields the cases vary. The last test runs a core, publishes twice
 * and reads back what the desktop recorded.
 */
#include "app/publish.hpp"

#include "app_fixture.hpp"

#include <gtest/gtest.h>

using namespace model;

namespace {

ProviderConnection connection(std::string id, bool enabled, std::vector<QuotaWindow> windows,
                              std::vector<std::string> hidden = {}) {
    ProviderConnection c;
    c.id = std::move(id);
    c.enabled = enabled;
    c.windows = std::move(windows);
    c.hidden_windows = std::move(hidden);
    return c;
}

QuotaWindow window(std::string key, double used, bool paid = false, bool unlimited = false) {
    QuotaWindow w;
    w.key = std::move(key);
    w.used_percent = used;
    w.paid = paid;
    w.unlimited = unlimited;
    return w;
}

std::string picked(const DashboardState& state) {
    // The pick reaches its connection and window through pointers; copying the two names into one
    // string gives the cases something simple to compare.
    auto pick = app::tray_window(state);
    return pick ? pick->connection->id + "/" + pick->window->key : "none";
}

}  // namespace

TEST(TrayWindow, PinnedWindowElseTheMostUsedEligibleOne) {
    const auto a = connection("a", true, {window("s", 40), window("w", 70), window("paid", 99, true)});
    const auto b = connection("b", true, {window("s", 70), window("u", 95, false, true)});
    const auto off = connection("off", false, {window("s", 100)});
    const auto hiding = connection("h", true, {window("s", 90), window("w", 20)}, {"s"});
    struct Case { const char* name; std::vector<ProviderConnection> connections; std::optional<TraySummary> pin; const char* want; };
    // In the tie, a's "w" and b's "s" both stand at 70, so the order of the list decides, and
    // swapping it gives "b/s". The paid 99 and unlimited 95 would win if they counted. A pin beats
    // a higher use and even the paid rule, but not a window that is hidden, disabled or missing;
    // then the usual choice applies.
    for (const auto& c : std::vector<Case>{
             {"nothing", {}, std::nullopt, "none"},
             {"only disabled", {off}, std::nullopt, "none"},
             {"tie keeps the earlier", {a, b}, std::nullopt, "a/w"},
             {"paid and unlimited are skipped", {b, a}, std::nullopt, "b/s"},
             {"hidden is skipped", {hiding}, std::nullopt, "h/w"},
             {"pinned", {a, b}, TraySummary{"a", "s"}, "a/s"},
             {"pinned paid is shown", {a, b}, TraySummary{"a", "paid"}, "a/paid"},
             {"pinned hidden falls back", {hiding, a}, TraySummary{"h", "s"}, "a/w"},
             {"pinned disabled falls back", {off, a}, TraySummary{"off", "s"}, "a/w"},
             {"pinned missing window falls back", {a}, TraySummary{"a", "gone"}, "a/w"},
         }) {
        DashboardState state;
        state.connections = c.connections;
        state.settings.tray_summary = c.pin;
        EXPECT_EQ(picked(state), c.want) << c.name;
    }
}

TEST(TrayWindow, ComparesInTheTotalOrderSoNegativeZeroLosesToZero) {
    DashboardState state;
    // An ordinary comparison calls -0.0 and 0.0 equal, which would be a tie and keep the earlier
    // "neg".
    state.connections = {connection("a", true, {window("neg", -0.0), window("zero", 0.0)})};
    EXPECT_EQ(picked(state), "a/zero");
}

TEST(TrayTitle, RemainingPercentRoundsHalvesToEven) {
    struct Case { double used; const char* want; };
    // The title is 100 minus the used share: 62.5 leaves 37.5, which goes to 38, and 37.5 leaves
    // 62.5, which goes to 62, the even neighbour each time. Values outside the range are held to
    // it, so 100.4 gives 0% and -5 gives 100%.
    for (const auto& c : std::vector<Case>{
             {62.5, "38%"}, {37.5, "62%"}, {97.5, "2%"}, {2.5, "98%"}, {100.4, "0%"}, {-5, "100%"}, {0, "100%"}, {33.3, "67%"}}) {
        EXPECT_EQ(app::tray_title(c.used), c.want) << c.used;
    }
}

TEST(PublishState, SendsTheStateAndUpdatesTheTray) {
    app_test::AppFixture fixture;
    auto empty = app::publish_state(fixture.desktop(), *fixture.core);
    ASSERT_TRUE(empty);
    EXPECT_EQ(fixture.events(), 1u);
    // With no connection there is no window to pick, so a dash stands in for the percentage.
    EXPECT_EQ(fixture.tray()["title"], "\u2014");
    EXPECT_EQ(fixture.tray()["icon"], "default");

    const auto id = fixture.add_connection(Provider::Codex, "acct");
    QuotaReading reading;
    reading.source = "ChatGPT subscription API";
    reading.windows = {window("primary", 62.5)};
    ASSERT_TRUE(fixture.core->database.save_reading(id, reading));
    auto state = app::publish_state(fixture.desktop(), *fixture.core);
    ASSERT_TRUE(state);
    // Storing the connection and its reading published nothing; the second event comes from this
    // call alone.
    EXPECT_EQ(fixture.events(), 2u);
    EXPECT_EQ(fixture.tray()["title"], "38%");
    // Runs at once and overwrites `found` on each match, so the newest event remains even with
    // tray lines recorded after it.
    const auto last_event = [&] {
        json::Ordered found;
        for (const auto& line : fixture.recorded())
            if (line.contains("event")) found = line;
        return found;
    }();
    EXPECT_EQ(last_event["event"], "quota:updated");
    // Compares text, not values, so key order and number format have to match what `model::write`
    // gives for the returned state.
    EXPECT_EQ(json::write_compact(last_event["payload"]), model::write(*state));
}
