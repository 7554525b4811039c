/*
 * Runs the notifier for freedesktop notification services over a private session bus that has a
 * real dunst, a scripted fake service or nothing at all behind it. The test suite shares one X
 * display and one bus configuration, while each fixture test gets a bus and a connection of its
 * own. The tests ask for the permission state, request permission and show a notification, then
 * compare the notifier's answers with what the service recorded. Two of them also go through the
 * alerts code with a fresh database, where the stored claims must match the outcome of the
 * delivery. The last test leaves the fixture out and points the process at a bus that does not
 * exist.
 */
#include "notify/freedesktop.hpp"

#include "alerts/delivery.hpp"
#include "common/temp_dir.hpp"
#include "db/store_fixture.hpp"
#include "gtk/xvfb.hpp"
#include "notify/dunst.hpp"
#include "notify/fake_notification_service.hpp"
#include "sni/private_bus.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

using notify::freedesktop::Notifications;
using notify::freedesktop::Sender;
using notify_test::Seen;
using namespace std::chrono_literals;

namespace {

constexpr const char* product = "Pelso AI Quota Tracker";

// A session bus that starts no services of its own accord, so a test decides
// whether a notification service is there.
constexpr const char* bus_config = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

std::shared_ptr<const desktop::Image> icon() {
    auto image = std::make_shared<desktop::Image>();
    image->width = 32;
    image->height = 32;
    // Four bytes a pixel make 32 * 32 * 4 = 4096 bytes, the size the image hint is checked against
    // below.
    image->rgba.assign(32 * 32 * 4, 0x7f);
    return image;
}

Sender sender() { return Sender{product, "com.pelso.quota", icon()}; }

class FreedesktopNotifications : public ::testing::Test {
protected:
    // Runs before the first fixture object is built. That order matters, because the member bus_
    // reads config_dir_ while the fixture is being constructed.
    static void SetUpTestSuite() {
        config_dir_ = new testing_support::TempDir();
        // The unnamed stream closes at the end of this statement, so the file is complete on disk
        // before a bus is started with it.
        std::ofstream(*config_dir_ / "bus.conf") << bus_config;
        xvfb_ = new gtk_test::Xvfb();
    }
    // The last fixture, and with it the last bus, is already destroyed here, so nothing still
    // needs the display or the configuration.
    static void TearDownTestSuite() {
        delete xvfb_;
        delete config_dir_;
    }

    // The bus and the connection were made by the member initialisers, where a fatal assertion
    // cannot be used. Their failures are reported here instead, and a failed assertion keeps the
    // test body from running.
    void SetUp() override {
        ASSERT_FALSE(xvfb_->display().empty()) << xvfb_->failure();
        ASSERT_FALSE(bus_.address().empty()) << bus_.failure();
        ASSERT_TRUE(connection_);
    }

    // Each call builds a new notifier over the same connection. The test with the silent service
    // depends on that: its second notifier uses the connection on which the first one's late
    // answers arrive.
    Notifications notifications(std::chrono::milliseconds limit = desktop::notification_answer_limit) {
        return Notifications(sender(), connection_.get(), limit);
    }

    static testing_support::TempDir* config_dir_;
    static gtk_test::Xvfb* xvfb_;
    // Must stay above connection_: members are built in this order, so the bus runs before it is
    // connected to, and the connection is destroyed before the bus.
    sni_test::PrivateBus bus_{(*config_dir_ / "bus.conf").string()};
    sni_test::Connection connection_ = bus_.connect();
};

testing_support::TempDir* FreedesktopNotifications::config_dir_ = nullptr;
gtk_test::Xvfb* FreedesktopNotifications::xvfb_ = nullptr;

// A stored Claude connection whose alerts are all on.
class AlertStore {
public:
    // The connection is stored first because the next two calls refer to its id. The alert texts
    // name the custom label "Work", not "Claude ann". A failure throws, since a constructor cannot
    // use a fatal test assertion.
    AlertStore() {
        if (!database.upsert_connections({{"c1", model::Provider::Claude, "Claude ann", "locator", std::nullopt}}) ||
            !database.set_connection_alerts("c1", {true, true, true}) || !database.set_custom_label("c1", "Work"))
            throw std::runtime_error("the store could not be set up");
    }
    // The two dereferences check nothing. They rely on the constructor having either stored c1 or
    // thrown.
    model::ProviderConnection connection() const { return **database.connection_by_id("c1"); }
    // Counts the rows of all connections through a second database connection. The store starts in
    // a new directory, so each row counted comes from the test itself.
    std::int64_t claims() const {
        auto c = db_testing::connect(database);
        return db_testing::query_number(c, "SELECT COUNT(*) FROM notification_events");
    }

    // Declared before the database, so the directory exists when the file is opened and is removed
    // only after the database is destroyed.
    testing_support::TempDir dir;
    db::Database database = db_testing::open_database(dir / "pelso-quota.sqlite3");
};

// The 85 is the share already used: the alert expected below says 100 - 85 = 15% left.
const model::QuotaReading low_reading{
    "Claude subscription API", {model::QuotaWindow{"seven_day", "Weekly", 85, "2025-03-08T00:00:00Z"}}, std::nullopt,
    std::nullopt};

// Lies 6 days and 14 hours before the reset of the window in low_reading.
const support::Timestamp march_first = *support::parse_rfc3339("2025-03-01T10:00:00Z");

}  // namespace

TEST_F(FreedesktopNotifications, DunstIsAskedAndShowsTheNotifications) {
    // The service has to be on the bus before the notifier asks for its state, or the answer would
    // be "unavailable".
    notify_test::Dunst dunst(xvfb_->display(), bus_.address());
    ASSERT_EQ(dunst.failure(), "");
    auto notifier = notifications();
    EXPECT_EQ(notifier.permission_state(), "granted");
    EXPECT_EQ(notifier.request_permission(), true);

    AlertStore store;
    // Gives back nothing that is checked here. Its effect shows in dunst's history and in the
    // count of claims.
    alerts::after_reading(store.database, notifier, store.connection(), low_reading, march_first);
    ASSERT_TRUE(alerts::send_test(store.database, notifier, store.connection()));
    // Two shows are two notifications, and a body is shown as written.
    ASSERT_TRUE(notifier.show("", "Tom & <Jerry>"));
    // The history runs from newest to oldest, so the plain show made last comes first and the
    // quota alert made first comes last.
    EXPECT_EQ(dunst.history(),
              (std::vector<Seen>{
                  {product, "", "Tom & <Jerry>"},
                  {product, "Claude alerts are on", "Pelso AI Quota Tracker will notify you here about Work."},
                  {product, "Claude quota is low", "Work has 15% left in Weekly."},
              }));
    // Only the quota alert leaves a claim. The test alert was delivered as well but adds no row.
    EXPECT_EQ(store.claims(), 1);
}

TEST_F(FreedesktopNotifications, WithoutAServiceNotificationsAreUnavailableAndClaimsGoBack) {
    auto notifier = notifications();
    EXPECT_EQ(notifier.permission_state(), "unavailable");
    // A missing service gives the plain value false, not an error. Only show and send_test report
    // it as a failure.
    EXPECT_EQ(notifier.request_permission(), false);
    EXPECT_EQ(notifier.show("Title", "Body"), fail(notify::freedesktop::no_service));

    AlertStore store;
    alerts::after_reading(store.database, notifier, store.connection(), low_reading, march_first);
    // The alert could not be delivered, so no row may remain that marks it as raised.
    EXPECT_EQ(store.claims(), 0);
    EXPECT_EQ(alerts::send_test(store.database, notifier, store.connection()), fail(notify::freedesktop::no_service));
}

TEST_F(FreedesktopNotifications, NotifyCarriesTheSenderAndNothingElse) {
    // Without "body-markup" among its capabilities, the service gets the body unescaped.
    notify_test::FakeNotificationService service(bus_.address(), {"body"});
    ASSERT_TRUE(service.ready());
    ASSERT_TRUE(notifications().show("Claude quota is low", "Work has 15% left in Weekly."));
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(service.posted().size(), 1u);
    const auto posted = service.posted()[0];
    EXPECT_EQ(posted.app_name, product);
    // Zero asks for a new notification, so a later show does not replace an earlier one.
    EXPECT_EQ(posted.replaces_id, 0u);
    EXPECT_EQ(posted.app_icon, "com.pelso.quota");
    EXPECT_EQ(posted.summary, "Claude quota is low");
    EXPECT_EQ(posted.body, "Work has 15% left in Weekly.");
    EXPECT_TRUE(posted.actions.empty());
    EXPECT_EQ(posted.hints, std::vector<std::string>{"image-data"});
    // The fields are width, height, bytes per row, alpha, bits per sample and channels. A row
    // takes 32 * 4 = 128 bytes.
    EXPECT_EQ(posted.image_header, "(32, 32, 128, true, 8, 4)");
    EXPECT_EQ(posted.image_bytes, 32u * 32 * 4);
    // Leaves it to the service how long the notification stays.
    EXPECT_EQ(posted.expire_timeout, -1);

    // Without an icon image there is no hint at all.
    Notifications plain(Sender{product, "", nullptr}, connection_.get());
    // An empty title and an empty body are still sent, not refused.
    ASSERT_TRUE(plain.show("", ""));
    EXPECT_TRUE(service.posted().at(1).hints.empty());
    EXPECT_EQ(service.posted().at(1).summary, "");
}

TEST_F(FreedesktopNotifications, TheBodyIsEscapedOnlyForAServiceThatReadsMarkup) {
    // The same body is sent in both cases. With "body-markup" the characters &, < and > become
    // entities, and without it they stay as they are. The summary is never escaped in either case.
    struct Case { std::vector<std::string> capabilities; const char* want; };
    for (const auto& c : std::vector<Case>{
             {{"body", "body-markup"}, "Tom &amp; &lt;b&gt;Jerry&lt;/b&gt;"},
             {{"body"}, "Tom & <b>Jerry</b>"},
         }) {
        // Lives for one round only, so the first service is gone before the next one appears on
        // the same bus. The notifier is new as well and cannot carry over the earlier
        // capabilities.
        notify_test::FakeNotificationService service(bus_.address(), c.capabilities);
        ASSERT_TRUE(service.ready());
        ASSERT_TRUE(notifications().show("Tom & Jerry", "Tom & <b>Jerry</b>"));
        ASSERT_EQ(service.posted().size(), 1u);
        EXPECT_EQ(service.posted()[0].body, c.want);
        EXPECT_EQ(service.posted()[0].summary, "Tom & Jerry");
    }
}

TEST_F(FreedesktopNotifications, ASilentServiceRunsOutTheLimitAndItsLateAnswersGoNowhere) {
    notify_test::FakeNotificationService service(bus_.address(), {"body"});
    ASSERT_TRUE(service.ready());
    // A short limit, because each of the three calls below has to run it out in full.
    auto notifier = notifications(300ms);
    service.set_silent(true);
    // Silence does not count as a refusal or as a missing service, so the state stays open.
    EXPECT_EQ(notifier.permission_state(), "prompt");
    // The texts name what this desktop has, in the short form of the others.
    EXPECT_EQ(notifier.request_permission(), fail("The notification service did not answer the notification request"));
    EXPECT_EQ(notifier.show("Title", "Body"), fail("The notification service did not confirm the notification"));
    // A caller that gave up may do so before the service is handed its call.
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (service.held() < 3u && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(10ms);
    // One held call for each of the three attempts: each stops at its first unanswered call and
    // sends no second one.
    EXPECT_EQ(service.held(), 3u);

    // The late answers reach none of the next calls on that connection, which
    // here wait as long as the app's own do: a loaded machine answers slowly.
    service.set_silent(false);
    // Silence is switched off first, so the calls made after this are answered at once and not
    // held too.
    service.answer_held();
    auto patient = notifications();
    EXPECT_EQ(patient.permission_state(), "granted");
    EXPECT_EQ(patient.request_permission(), true);
    EXPECT_TRUE(patient.show("Title", "Body"));
    // Only the patient show is recorded. The one that gave up posts nothing, even after its late
    // answer.
    EXPECT_EQ(service.posted().size(), 1u);
}

TEST_F(FreedesktopNotifications, TheServiceOwnRefusalIsPassedOnAndBadTextsAreRefused) {
    notify_test::FakeNotificationService service(bus_.address(), {"body"});
    ASSERT_TRUE(service.ready());
    // Only the posting of a notification fails here, and the service's own words reach the caller
    // unchanged.
    service.fail_notify_with("Too many notifications.");
    EXPECT_EQ(notifications().show("Title", "Body"), fail("Too many notifications."));
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. The service would still answer "Too
    // many notifications.", so the different error shows that the texts are checked before that
    // answer counts.
    EXPECT_EQ(notifications().show("Title", "\xff\xfe"), fail("The notification's texts are not valid UTF-8."));
}

TEST_F(FreedesktopNotifications, AServiceThatRefusesEveryCallIsADenial) {
    notify_test::FakeNotificationService service(bus_.address(), {"body"});
    ASSERT_TRUE(service.ready());
    // Unlike the failure in the test above, this one meets the permission query too. An error from
    // a service that is present reads as "denied", not as "unavailable".
    service.refuse_calls_with("Notifications are switched off.");
    EXPECT_EQ(notifications().permission_state(), "denied");
    EXPECT_EQ(notifications().request_permission(), fail("Notifications are switched off."));
    EXPECT_EQ(notifications().show("Title", "Body"), fail("Notifications are switched off."));
}

TEST(FreedesktopWithoutABus, EverythingReadsAsUnavailable) {
    // No session bus can be found: GIO's own look-up fails before any call.
    ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pelso-bus", 1), 0);
    // Made without a connection, so the notifier has to find the session bus itself. The address
    // must therefore be replaced before this line.
    Notifications notifier(sender());
    EXPECT_EQ(notifier.permission_state(), "unavailable");
    EXPECT_EQ(notifier.request_permission(), false);
    EXPECT_EQ(notifier.show("Title", "Body"), fail(notify::freedesktop::no_service));
}
