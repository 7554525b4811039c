/*
 * Drives after_reading and send_test against a test database and a notifier that records what it
 * is shown and can be told to fail. A notice is claimed as a row in notification_events before it
 * is shown, and the tests check when that claim blocks a repeat, when it is given back and when
 * none is made. The fixture's read() plays a whole refresh: fetch the old row, save the reading,
 * then run the alerts.
 */
#include "alerts/delivery.hpp"

#include "common/scripted_notifier.hpp"
#include "db/store_fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using testing_support::ScriptedNotifier;
using Shown = ScriptedNotifier::Shown;

namespace {

support::Timestamp at(const std::string& text) {
    auto parsed = support::parse_rfc3339(text);
    if (!parsed) throw std::invalid_argument(text);
    return *parsed;
}

model::QuotaWindow window(double used, std::optional<std::string> resets) {
    return model::QuotaWindow{"seven_day", "Weekly", used, std::move(resets)};
}

model::QuotaReading reading(std::vector<model::QuotaWindow> windows) {
    return model::QuotaReading{"Claude subscription API", std::move(windows), std::nullopt, std::nullopt};
}

class AlertDelivery : public db_testing::StoreTest {
protected:
    void SetUp() override {
        add("c1", model::Provider::Claude, "Claude ann");
        // The switches stand for low quota, reset soon and reset happened, in this order.
        ASSERT_TRUE(database.set_connection_alerts("c1", {true, true, true}));
    }

    // The stored row before the reading, as the refresh passes it; then the reading is stored.
    void read(const model::QuotaReading& r, const std::string& now) {
        // Fetched before the save, because the reset rule compares the old windows with the new
        // ones.
        const auto before = connection("c1");
        ASSERT_TRUE(database.save_reading("c1", r));
        alerts::after_reading(database, notifier, before, r, at(now));
    }

    std::int64_t claims() { return number("SELECT COUNT(*) FROM notification_events"); }

    ScriptedNotifier notifier;
};

std::pair<std::string, std::string> low(const char* percent) {
    return {"Claude quota is low", std::string("Claude ann has ") + percent + "% left in Weekly."};
}

}  // namespace

TEST_F(AlertDelivery, OneLowQuotaNotificationPerResetPeriod) {
    ASSERT_TRUE(database.set_connection_alerts("c1", {true, false, false}));
    read(reading({window(85, "2025-03-08T00:00:00Z")}), "2025-03-01T10:00:00Z");
    // The first reading, 85% used, leaves 15% and makes the claim. At 90% the reset time, and with
    // it the event key, is the same, so no second notice comes.
    read(reading({window(90, "2025-03-08T00:00:00Z")}), "2025-03-01T10:05:00Z");
    EXPECT_EQ(notifier.shown(), (Shown{low("15")}));

    // A new reset time is a new period.
    read(reading({window(95, "2025-03-15T00:00:00Z")}), "2025-03-08T00:05:00Z");
    EXPECT_EQ(notifier.shown(), (Shown{low("15"), low("5")}));
    // The key joins the rule, the connection, the window's key, the reset minute in UTC and the
    // threshold of 20% left.
    EXPECT_EQ(text("SELECT kind FROM notification_events WHERE event_key = ?1",
                   "low:c1:seven_day:2025-03-15T00:00:00+00:00:20"),
              "low_quota");
}

TEST_F(AlertDelivery, AWindowWithoutResetTimeIsLowOncePerUtcDay) {
    // Without a reset time the UTC date is the period. The first two readings both fall on 1
    // March, the second just before midnight; the third opens a new day and is shown again.
    read(reading({window(85, std::nullopt)}), "2025-03-01T00:00:00Z");
    read(reading({window(85, std::nullopt)}), "2025-03-01T23:59:59Z");
    read(reading({window(85, std::nullopt)}), "2025-03-02T00:00:00Z");
    EXPECT_EQ(notifier.shown(), (Shown{low("15"), low("15")}));
}

TEST_F(AlertDelivery, AFailedDeliveryGivesItsClaimBackAndTheNextReadingShowsIt) {
    notifier.fail_next("The notification service did not confirm the notification");
    read(reading({window(85, "2025-03-08T00:00:00Z")}), "2025-03-01T10:00:00Z");
    EXPECT_TRUE(notifier.shown().empty());
    // Had the failed notice kept its row, the next reading would find the period claimed and the
    // user would not hear of it.
    EXPECT_EQ(claims(), 0);

    read(reading({window(85, "2025-03-08T00:00:00Z")}), "2025-03-01T10:05:00Z");
    EXPECT_EQ(notifier.shown(), (Shown{low("15")}));
    EXPECT_EQ(claims(), 1);
}

TEST_F(AlertDelivery, ALaterNoticeIsStillTriedAfterAnEarlierOneFailed) {
    notifier.fail_next("No notification service is running on this desktop.");
    // Low quota, then reset soon, for one window.
    read(reading({window(85, "2025-03-01T10:20:00Z")}), "2025-03-01T10:00:00Z");
    // With 15% left and the reset 20 minutes ahead, two notices are due. Only the first meets the
    // failure and loses its claim, which leaves the reset_soon row alone in the table.
    EXPECT_EQ(notifier.attempts(), 2u);
    EXPECT_EQ(notifier.shown(), (Shown{{"Claude quota resets soon", "Weekly for Claude ann resets in 20 minutes."}}));
    EXPECT_EQ(text("SELECT kind FROM notification_events"), "reset_soon");
}

TEST_F(AlertDelivery, AResetFiresOnceEvenWhenTheOldWindowIsSeenAgain) {
    ASSERT_TRUE(database.set_connection_alerts("c1", {false, false, true}));
    ASSERT_TRUE(database.save_reading("c1", reading({window(60, "2025-03-01T10:00:00Z")})));
    const auto before = connection("c1");
    const auto after = reading({window(0, "2025-03-01T15:00:00Z")});
    // The same earlier windows twice, as when the first new reading could not be stored.
    alerts::after_reading(database, notifier, before, after, at("2025-03-01T09:59:30Z"));
    // Both calls build their key from the old reset at 10:00, not from the current time, so the
    // second finds the claim of the first. The first comes 30 seconds early, which the rule still
    // counts as due.
    alerts::after_reading(database, notifier, before, after, at("2025-03-01T10:01:00Z"));
    EXPECT_EQ(notifier.shown(), (Shown{{"Claude quota reset", "Weekly for Claude ann is available again."}}));
}

TEST_F(AlertDelivery, AClaimThatCannotBeMadeDropsTheNotice) {
    auto gone = connection("c1");
    ASSERT_TRUE(database.delete_connection("c1"));
    // The row went away during the refresh: the claim fails on its foreign key.
    alerts::after_reading(database, notifier, gone, reading({window(99, std::nullopt)}), at("2025-03-01T10:00:00Z"));
    // No attempt at all shows that the claim comes before the delivery: without a row to guard
    // against repeats, nothing is shown.
    EXPECT_EQ(notifier.attempts(), 0u);
}

TEST_F(AlertDelivery, TheStoredLanguageIsUsedAsItIsAndEnUsWithoutOne) {
    EXPECT_EQ(alerts::alert_language(database), "en-US");
    ASSERT_TRUE(database.put_setting("language", "fr-FR"));
    EXPECT_EQ(alerts::alert_language(database), "fr-FR");
    ASSERT_TRUE(database.put_setting("language", "tlh"));
    EXPECT_EQ(alerts::alert_language(database), "tlh");
    read(reading({window(85, std::nullopt)}), "2025-03-01T10:00:00Z");
    EXPECT_EQ(notifier.shown(), (Shown{low("15")}));  // an unknown language falls back to en-US

    // With the directory deleted under an open store, alert_language must still give a language to
    // write in.
    const auto missing = db_testing::open_database(dir / "other.sqlite3");
    std::filesystem::remove_all(dir.path());
    EXPECT_EQ(alerts::alert_language(missing), "en-US");
}

TEST_F(AlertDelivery, TheTestNotificationClaimsNothingAndPassesTheFailureOn) {
    ASSERT_TRUE(database.set_custom_label("c1", "Work"));
    EXPECT_TRUE(alerts::send_test(database, notifier, connection("c1")));
    EXPECT_EQ(notifier.shown(), (Shown{{"Claude alerts are on", "Pelso AI Quota Tracker will notify you here about Work."}}));
    EXPECT_EQ(claims(), 0);

    notifier.fail_next("The notification service did not confirm the notification");
    // Unlike an alert after a reading, whose failure gives its claim back, this one must reach the
    // caller with the notifier's own message.
    auto failed = alerts::send_test(database, notifier, connection("c1"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "The notification service did not confirm the notification");
}
