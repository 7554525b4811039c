/*
 * Drives a StatusNotifier over a private D-Bus, as a tray host would, and checks what it shows
 * there. A test adjusts settings_ and options_, has the item created on one connection, then calls
 * it or records its signals from a second one; most answers are compared with GVariants written as
 * text. The item and the test share one thread, so the item moves while run_until or call iterates
 * the main context, and its callbacks run inside those waits. Settings therefore have to be in
 * place before the item starts. The tests go from registration through properties and signals to
 * clicks, activation tokens and the menu.
 */
#include "desktop/gtk/status_notifier.hpp"
#include "sni/bus_observers.hpp"
#include "sni/fake_watcher.hpp"
#include "sni/main_loop.hpp"
#include "sni/private_bus.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sni_test {
namespace {

using desktop::gtk::StatusNotifier;

constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* menu_interface = "com.canonical.dbusmenu";

// The order matters: menu ids follow the position, counted from 1, so "open" is 1, "refresh" 2 and
// "quit" 3 in the menu tests below. Id 4 is the first one that no entry has.
std::vector<desktop::MenuEntry> tray_menu() {
    return {{"open", "Open Pelso AI Quota Tracker"}, {"refresh", "Refresh All"}, {"quit", "Quit Pelso AI Quota Tracker"}};
}

// Every byte is 0xff, an opaque white that reads the same as RGBA and as ARGB. A test can thus
// tell an untouched icon from one that was drawn on without caring about the order of the
// channels.
std::shared_ptr<const desktop::Image> solid_image(std::uint32_t width, std::uint32_t height) {
    auto image = std::make_shared<desktop::Image>();
    image->width = width;
    image->height = height;
    image->rgba.assign(std::size_t{width} * height * 4, 0xff);
    return image;
}

// Gives each test fresh connections and settings on a bus that the whole suite shares. A test that
// needs other settings or callbacks changes settings_ or options_ first and calls start_item after
// that, because they are handed over when the item is created.
class StatusNotifierTest : public ::testing::Test {
protected:
    // One daemon serves every test of the suite. It is held by pointer so that it starts here and
    // is stopped in TearDownTestSuite, not at program start and exit.
    static void SetUpTestSuite() { bus_ = new PrivateBus(); }
    static void TearDownTestSuite() {
        delete bus_;
        bus_ = nullptr;
    }

    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test's body, so the tests can use both
        // connections without checking them again.
        ASSERT_FALSE(bus_->address().empty()) << bus_->failure();
        // The item and the host get a connection each, so what the tests read has gone through the
        // daemon, as it would between two processes.
        item_bus_ = bus_->connect();
        host_ = bus_->connect();
        ASSERT_TRUE(item_bus_ && host_);
        settings_.id = "main-tray";
        settings_.title = "42%";
        settings_.tooltip = "Pelso AI Quota Tracker subscription quotas";
        settings_.menu = tray_menu();
        settings_.icon = desktop::TrayIcon{"default", solid_image(2, 2)};
        // The id is a view, so it is copied into chosen_ to outlast the callback. Both callbacks
        // hold `this` and write to the fixture's vectors.
        settings_.on_menu = [this](std::string_view id) { chosen_.emplace_back(id); };
        settings_.on_event = [this](const desktop::TrayEvent& event) { events_.push_back(event); };
    }

    void TearDown() override {
        // chosen_ and events_ are declared after item_ and would be destroyed before it. Ending
        // the item here means its callbacks cannot reach vectors that are gone. The connections
        // are still open at this point.
        item_.reset();
        watcher_.reset();
    }

    // The item, with its name on the bus.
    StatusNotifier& start_item() {
        // The item gets a bare pointer to the connection, which item_bus_ keeps owning.
        auto created = StatusNotifier::create(item_bus_.get(), settings_, options_);
        if (!created) throw std::runtime_error(created.error());  // fails the test
        item_ = std::move(*created);
        // Watched from the host's side: once the name is seen there, calls from host_ that are
        // addressed to it have somewhere to go.
        NameWatch name(host_.get(), item_->bus_name());
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this
        // method returns a reference.
        EXPECT_TRUE(run_until([&] { return name.present(); }));
        return *item_;
    }

    FakeWatcher& start_watcher() {
        // The new watcher is built before the assignment destroys the old one. A test that
        // replaces a watcher resets watcher_ first, or both would want the same bus name for a
        // while.
        watcher_ = std::make_unique<FakeWatcher>(*bus_);
        EXPECT_TRUE(run_until([&] { return watcher_->owned(); }));
        return *watcher_;
    }

    // Addressed by the item's bus name, so it can answer only while the item holds that name. A
    // hidden item gives it up; unique_property is for that case.
    Variant item_property(const char* name) {
        return property(host_.get(), item_->bus_name(), StatusNotifier::item_path, item_interface, name);
    }
    // Through the item's connection itself, which stays when its name goes.
    Variant unique_property(const char* name) {
        return property(host_.get(), g_dbus_connection_get_unique_name(item_bus_.get()), StatusNotifier::item_path,
                        item_interface, name);
    }
    Reply item_call(const char* method, GVariant* parameters) {
        return call(host_.get(), item_->bus_name(), StatusNotifier::item_path, item_interface, method, parameters);
    }
    // The menu is an object of its own under the item's bus name, with another path and another
    // interface than the item.
    Reply menu_call(const char* method, GVariant* parameters) {
        return call(host_.get(), item_->bus_name(), StatusNotifier::menu_path, menu_interface, method, parameters);
    }

    static PrivateBus* bus_;
    // Declared before item_, so that it is destroyed after it: the item uses this connection
    // without owning it.
    Connection item_bus_;
    Connection host_;
    desktop::TraySettings settings_;
    // This id is what the item's Id property answers; settings_.id, "main-tray", does not show up
    // there.
    desktop::gtk::ItemOptions options_{.id = "com.pelso.quota", .theme_text = {}};
    std::unique_ptr<StatusNotifier> item_;
    std::unique_ptr<FakeWatcher> watcher_;
    std::vector<std::string> chosen_;
    std::vector<desktop::TrayEvent> events_;
};

PrivateBus* StatusNotifierTest::bus_ = nullptr;

// Compares type and value: g_variant_equal is false for int32 0 against uint32 0, so the expected
// text has to name any type that is not the parser's default. `actual` is borrowed. A failed
// ASSERT in here leaves this helper but not the test that called it.
void expect_value(GVariant* actual, const char* expected, const std::string& what) {
    const Variant want = parse(expected);
    ASSERT_TRUE(want) << "unparsable expectation " << expected;
    ASSERT_NE(actual, nullptr) << what;
    EXPECT_TRUE(g_variant_equal(actual, want.get())) << what << ": got " << print(actual) << ", want " << expected;
}

// --- registration --------------------------------------------------------------

TEST_F(StatusNotifierTest, RegistersItsOwnNameWithAWatcherAlreadyThere) {
    FakeWatcher& watcher = start_watcher();
    StatusNotifier& item = start_item();
    // The name is made of the process id and a number: in process 4711 it would be
    // org.kde.StatusNotifierItem-4711-1.
    EXPECT_EQ(item.bus_name(), "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1");

    ASSERT_TRUE(run_until([&] { return !watcher.registrations().empty(); }));
    EXPECT_EQ(watcher.registrations()[0].service, item.bus_name());
    // The call has to come from the item's own connection, since a host can use the sender to
    // reach the item, as ForgetfulHost does below.
    EXPECT_EQ(watcher.registrations()[0].sender, g_dbus_connection_get_unique_name(item_bus_.get()));
}

TEST_F(StatusNotifierTest, RegistersAgainWithEachWatcherThatAppearsLater) {
    StatusNotifier& item = start_item();

    FakeWatcher& first = start_watcher();
    ASSERT_TRUE(run_until([&] { return !first.registrations().empty(); }));
    EXPECT_EQ(first.registrations()[0].service, item.bus_name());

    // A restarted watcher knows nothing of the items registered before.
    NameWatch watcher_name(host_.get(), "org.kde.StatusNotifierWatcher");
    // Its presence is awaited first so that the wait for its absence marks a real change.
    // Otherwise that wait could pass before the watch had heard anything, and the second watcher
    // would start while the first still held the name.
    ASSERT_TRUE(run_until([&] { return watcher_name.present(); }));
    watcher_.reset();
    ASSERT_TRUE(run_until([&] { return !watcher_name.present(); }));
    // A new watcher starts with its own empty list, so an entry in it can only come from a
    // registration made after the restart.
    FakeWatcher& second = start_watcher();
    ASSERT_TRUE(run_until([&] { return !second.registrations().empty(); }));
    EXPECT_EQ(second.registrations()[0].service, item.bus_name());
}

// --- item properties -------------------------------------------------------------

TEST_F(StatusNotifierTest, ItemPropertiesReadBack) {
    start_item();
    struct Case {
        const char* name;
        const char* value;
    };
    // The texts carry types where the parser cannot guess them: 0 alone is an int32, the ordering
    // index needs uint32, and an empty array needs its element type, as in @a(iiay) []. The title
    // "42%" is expected in three places, the tooltip in two.
    for (const auto& c : std::vector<Case>{
             {"Category", "'ApplicationStatus'"},
             {"Id", "'com.pelso.quota'"},
             {"Title", "'42%'"},
             {"Status", "'Active'"},
             {"IconName", "''"},
             {"ToolTip", "('', @a(iiay) [], 'Pelso AI Quota Tracker subscription quotas', '')"},
             {"ItemIsMenu", "false"},
             {"Menu", "objectpath '/StatusNotifierItem/Menu'"},
             {"WindowId", "0"},
             {"XAyatanaLabel", "'42%'"},
             {"XAyatanaLabelGuide", "'42%'"},
             {"XAyatanaOrderingIndex", "uint32 0"},
             {"IconAccessibleDesc", "'Pelso AI Quota Tracker subscription quotas'"},
             {"AttentionAccessibleDesc", "''"},
         }) {
        expect_value(item_property(c.name).get(), c.value, c.name);
    }
}

// The names of the properties the item's own introspection declares for `interface`.
std::vector<std::string> introspected_properties(GDBusConnection* bus, const std::string& name, const char* path,
                                                 const char* interface) {
    const Reply reply = call(bus, name, path, "org.freedesktop.DBus.Introspectable", "Introspect", nullptr);
    std::vector<std::string> names;
    // A failed call gives an empty list and no test failure, so a caller has to check that the
    // names it relies on are there.
    if (!reply.value) return names;
    const gchar* xml = nullptr;
    // The text is borrowed from the reply, which lives until the function returns.
    g_variant_get(reply.value.get(), "(&s)", &xml);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    if (node == nullptr) return names;
    // The interface description belongs to `node`, so the names are copied before the node is
    // released. Its property list ends with a null pointer and may itself be null.
    if (const GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node, interface))
        for (GDBusPropertyInfo** property = info->properties; property != nullptr && *property != nullptr; ++property)
            names.emplace_back((*property)->name);
    g_dbus_node_info_unref(node);
    return names;
}

// GNOME's AppIndicator extension reads every property with one GetAll as the
// item registers and drops the item when Id or Menu is missing from it; it
// reads the accessible descriptions on each NewIcon.
TEST_F(StatusNotifierTest, EveryPropertyAnswersFromTheMomentItRegisters) {
    FakeWatcher& watcher = start_watcher();
    // Created directly and not with start_item, which would go on running the main context until
    // the bus name is seen. Here the questions start as soon as the registration has arrived.
    auto created = StatusNotifier::create(item_bus_.get(), settings_, options_);
    ASSERT_TRUE(created) << created.error();
    item_ = std::move(*created);
    ASSERT_TRUE(run_until([&] { return !watcher.registrations().empty(); }));
    const std::string sender = watcher.registrations()[0].sender;

    // Asked through the unique name that sent the registration, which is valid from that moment
    // whether or not the item's own name has been noticed.
    const Reply all = call(host_.get(), sender, StatusNotifier::item_path, "org.freedesktop.DBus.Properties",
                           "GetAll", g_variant_new("(s)", item_interface));
    ASSERT_TRUE(all.value) << all.error;
    // GetAll answers a tuple with one member, the dictionary of names and values, so child 0 is
    // what the lookups need.
    const Variant values(g_variant_get_child_value(all.value.get(), 0));
    auto declared = introspected_properties(host_.get(), sender, StatusNotifier::item_path, item_interface);
    // Also guards the loop below: had the introspection failed, `declared` would be empty and the
    // loop would pass without checking anything.
    for (const char* read_by_gnome : {"Id", "Menu", "IconAccessibleDesc", "AttentionAccessibleDesc"})
        EXPECT_NE(std::find(declared.begin(), declared.end(), read_by_gnome), declared.end()) << read_by_gnome;
    // The item's own introspection sets the list, so a property that is declared later is covered
    // here without a change to this test. Both ways of reading, GetAll and Get, have to know it.
    for (const auto& name : declared) {
        const Variant value(g_variant_lookup_value(values.get(), name.c_str(), nullptr));
        EXPECT_TRUE(value) << name << " is missing from GetAll";
        EXPECT_TRUE(property(host_.get(), sender, StatusNotifier::item_path, item_interface, name.c_str()))
            << name << " does not answer Get";
    }
    expect_value(g_variant_lookup_value(values.get(), "IconAccessibleDesc", nullptr),
                 "'Pelso AI Quota Tracker subscription quotas'", "IconAccessibleDesc");
}

// A watcher that takes each item as GNOME's AppIndicator extension does when
// its own watch of the item's name answers late: a proxy whose first GetAll
// arrives before the registration's answer goes out, and which forgets Id
// and Menu as soon as that GetAll is in.
class ForgetfulHost {
public:
    explicit ForgetfulHost(const PrivateBus& bus) : bus_(bus.connect()) {
        introspection_ = g_dbus_node_info_new_for_xml(R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  </interface></node>)",
                                                      nullptr);
        static const GDBusInterfaceVTable vtable{registered, nullptr, nullptr, {}};
        // The object is in place before the name is requested, so a client that sees the name
        // appear finds something that answers its call.
        registration_ = g_dbus_connection_register_object(bus_.get(), "/StatusNotifierWatcher",
                                                          introspection_->interfaces[0], &vtable, this, nullptr, nullptr);
        owner_ = g_bus_own_name_on_connection(
            bus_.get(), "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer self) { static_cast<ForgetfulHost*>(self)->owned_ = true; },
            nullptr, this, nullptr);
    }
    // The name and the object are withdrawn while the connection is still open; bus_ closes it
    // afterwards, when the members are destroyed.
    ~ForgetfulHost() {
        if (proxy_ != nullptr) g_object_unref(proxy_);
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(bus_.get(), registration_);
        g_dbus_node_info_unref(introspection_);
    }
    // GDBus holds `this` as the user data of its callbacks, so the object must stay at one
    // address.
    ForgetfulHost(const ForgetfulHost&) = delete;
    ForgetfulHost& operator=(const ForgetfulHost&) = delete;

    bool owned() const { return owned_; }
    bool forgot() const { return forgot_; }
    // What its proxy holds now; empty while it holds nothing.
    Variant cached(const char* name) const {
        // GDBusProxy refills its cache from PropertiesChanged signals. After made() has emptied an
        // entry, a value here shows that the item has announced it again.
        return Variant(proxy_ != nullptr ? g_dbus_proxy_get_cached_property(proxy_, name) : nullptr);
    }

private:
    static void registered(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar*,
                           GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
        // Started before the registration is answered, so that the proxy's work is under way
        // first. Without flags the proxy loads all properties and listens for changes; it is bound
        // to the sender's unique name and does not wait for the item's own name.
        g_dbus_proxy_new(bus, G_DBUS_PROXY_FLAGS_NONE, nullptr, sender, StatusNotifier::item_path, item_interface,
                         nullptr, made, self);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    static void made(GObject*, GAsyncResult* result, gpointer self) {
        auto& host = *static_cast<ForgetfulHost*>(self);
        host.proxy_ = g_dbus_proxy_new_finish(result, nullptr);
        // forgot_ then stays false, and the test's wait for it fails.
        if (host.proxy_ == nullptr) return;
        // A null value removes the entry from the cache. The item is not told, so from its side
        // the host still looks well informed.
        g_dbus_proxy_set_cached_property(host.proxy_, "Id", nullptr);
        g_dbus_proxy_set_cached_property(host.proxy_, "Menu", nullptr);
        host.forgot_ = true;
    }

    Connection bus_;
    GDBusNodeInfo* introspection_ = nullptr;
    guint registration_ = 0;
    guint owner_ = 0;
    bool owned_ = false;
    bool forgot_ = false;
    GDBusProxy* proxy_ = nullptr;
};

TEST_F(StatusNotifierTest, AHostThatForgetsIdAndMenuRightAfterItsFirstReadHearsThemAgain) {
    ForgetfulHost host(*bus_);
    // The host has to own the watcher's name before the item exists, so that the item's first
    // registration goes to it.
    ASSERT_TRUE(run_until([&] { return host.owned(); }));
    start_item();
    ASSERT_TRUE(run_until([&] { return host.forgot(); }));
    // The test does not ask the item again, so the two values can come back only through the
    // item's own signals. Both have to be there at the same moment.
    EXPECT_TRUE(run_until([&] { return host.cached("Id") && host.cached("Menu"); }, std::chrono::seconds(5)));
    expect_value(host.cached("Id").get(), "'com.pelso.quota'", "Id");
    expect_value(host.cached("Menu").get(), "objectpath '/StatusNotifierItem/Menu'", "Menu");
}

TEST_F(StatusNotifierTest, IconPixmapIsArgbInNetworkOrder) {
    // solid_image returns a pointer to const, so the image is copied to make it writable.
    auto image = std::make_shared<desktop::Image>(*solid_image(128, 128));
    // With four bytes for each pixel and 128 pixels in a row, this is (384 + 5) * 4 = byte 1556.
    // Four different values there make a swapped or shifted channel show.
    const std::size_t pixel = (3 * 128 + 5) * 4;  // x 5, y 3
    image->rgba[pixel] = 0x11;                     // red
    image->rgba[pixel + 1] = 0x22;                 // green
    image->rgba[pixel + 2] = 0x33;                 // blue
    image->rgba[pixel + 3] = 0x44;                 // alpha
    settings_.icon = desktop::TrayIcon{"claude", image};
    start_item();

    const Variant pixmaps = item_property("IconPixmap");
    ASSERT_TRUE(pixmaps);
    ASSERT_EQ(g_variant_n_children(pixmaps.get()), 1u);
    gint32 width = 0;
    gint32 height = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps.get(), 0, "(ii@ay)", &width, &height, &bytes);
    // Takes over the reference that "@ay" handed out and releases it at the end of the test.
    const Variant data(bytes);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 128);
    gsize count = 0;
    const auto* argb = static_cast<const unsigned char*>(g_variant_get_fixed_array(data.get(), &count, 1));
    ASSERT_EQ(count, std::size_t{128 * 128 * 4});
    // Alpha moves from the last place to the first while red, green and blue keep their order: 11
    // 22 33 44 becomes 44 11 22 33.
    EXPECT_EQ((std::vector<unsigned>{argb[pixel], argb[pixel + 1], argb[pixel + 2], argb[pixel + 3]}),
              (std::vector<unsigned>{0x44, 0x11, 0x22, 0x33}));
    // The first pixel was left white, so the marked values must not have spread to it.
    EXPECT_EQ((std::vector<unsigned>{argb[0], argb[1], argb[2], argb[3]}),
              (std::vector<unsigned>{0xff, 0xff, 0xff, 0xff}));
}

TEST_F(StatusNotifierTest, SetIconReplacesThePixmapAndSignals) {
    StatusNotifier& item = start_item();
    SignalRecorder recorder(host_.get(), StatusNotifier::item_path);

    auto tiny = std::make_shared<desktop::Image>();
    tiny->width = 2;
    tiny->height = 1;
    // Two half-transparent pixels whose colours must come out unscaled: ff 00 00 80 is expected as
    // 80 ff 00 00, and 11 22 33 44 as 44 11 22 33.
    tiny->rgba = {0xff, 0x00, 0x00, 0x80, 0x11, 0x22, 0x33, 0x44};
    ASSERT_TRUE(item.set_icon({"codex", tiny}).has_value());
    ASSERT_TRUE(run_until([&] { return recorder.find("NewIcon") != nullptr; }));
    expect_value(item_property("IconPixmap").get(),
                 "[(2, 1, [byte 0x80, 0xff, 0x00, 0x00, 0x44, 0x11, 0x22, 0x33])]", "2 x 1 icon");

    // Pixels that do not fill the stated size are refused; the icon stays.
    auto short_image = std::make_shared<desktop::Image>(*tiny);
    // An icon of 2 x 1 needs 2 * 1 * 4 = 8 bytes; this one has 7.
    short_image->rgba.pop_back();
    const auto refused = item.set_icon({"cursor", short_image});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "The tray icon's pixel data does not match its size.");
    expect_value(item_property("IconPixmap").get(),
                 "[(2, 1, [byte 0x80, 0xff, 0x00, 0x00, 0x44, 0x11, 0x22, 0x33])]", "after a refused icon");

    // No image at all is allowed, unlike one with too few bytes: the item then offers an empty
    // list of pixmaps.
    ASSERT_TRUE(item.set_icon({"default", nullptr}).has_value());
    expect_value(item_property("IconPixmap").get(), "@a(iiay) []", "no image");
}

struct Pixmap {
    gint32 width = 0;
    gint32 height = 0;
    bool plain = false;  // every byte 0xff: the solid white icon as it was given
};

// The first pixmap of an a(iiay) list.
Pixmap first_pixmap(GVariant* pixmaps) {
    Pixmap found;
    // No list and an empty list both give the default, 0 x 0 and not plain, so a caller that
    // expects either a size or the plain icon fails on it.
    if (pixmaps == nullptr || g_variant_n_children(pixmaps) == 0) return found;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &found.width, &found.height, &bytes);
    gsize count = 0;
    const auto* data = static_cast<const unsigned char*>(g_variant_get_fixed_array(bytes, &count, 1));
    // Text drawn into the white icon leaves bytes other than 0xff, which is how the title test
    // notices it. all_of is also true for no bytes at all, so the size has to be checked along
    // with this.
    found.plain = std::all_of(data, data + count, [](unsigned char byte) { return byte == 0xff; });
    g_variant_unref(bytes);
    return found;
}

TEST_F(StatusNotifierTest, TitleIsDrawnIntoTheIconForAHostThatShowsNoLabel) {
    settings_.icon = desktop::TrayIcon{"claude", solid_image(16, 16)};
    StatusNotifier& item = start_item();
    EXPECT_TRUE(first_pixmap(item_property("IconPixmap").get()).plain) << "no host known yet";

    // This test program, standing in for the watcher, is no host that shows labels.
    FakeWatcher& watcher = start_watcher();
    ASSERT_TRUE(run_until([&] { return !watcher.registrations().empty(); }));
    // Read without waiting for a NewIcon: the title has to be in the icon by the time the
    // registration reaches the watcher, since a host may look right then.
    const Pixmap titled = first_pixmap(item_property("IconPixmap").get());
    EXPECT_FALSE(titled.plain) << "42% drawn in by the time the host looks";
    EXPECT_EQ(titled.width, 16);
    EXPECT_EQ(titled.height, 16);

    SignalRecorder recorder(host_.get(), StatusNotifier::item_path);
    // Counts the signals because recorder.find cannot tell a new NewIcon from one that an earlier
    // step left in the list.
    auto new_icons = [&] {
        return std::count_if(recorder.signals().begin(), recorder.signals().end(),
                             [](const SignalRecorder::Signal& signal) { return signal.member == "NewIcon"; });
    };
    struct Case {
        const char* title;
        std::shared_ptr<const desktop::Image> icon;  // nullptr: set the title
        gint32 size;
        bool plain;
        const char* what;
    };
    // The rows build on each other. The first takes the title out of the icon, the second draws
    // one in again, and the third sets just an icon, so the title it shows is the one left from
    // the row before.
    for (const auto& c : std::vector<Case>{
             {"\u2014", nullptr, 16, true, "no reading: the plain icon"},
             {"100%", nullptr, 16, false, "a reading again"},
             {"100%", solid_image(32, 32), 32, false, "a new icon keeps the title"},
         }) {
        // Counted before the change, so that the wait below needs a signal that arrives after it.
        const auto before = new_icons();
        if (c.icon) ASSERT_TRUE(item.set_icon({"codex", c.icon}).has_value());
        else ASSERT_TRUE(item.set_title(c.title).has_value());
        ASSERT_TRUE(run_until([&] { return new_icons() > before; })) << c.what;
        const Pixmap got = first_pixmap(item_property("IconPixmap").get());
        EXPECT_EQ(got.plain, c.plain) << c.what;
        EXPECT_EQ(got.width, c.size) << c.what;
        EXPECT_EQ(got.height, c.size) << c.what;
    }
    // Drawing the title into the icon does not replace the text properties; both still give the
    // last title that was set.
    expect_value(item_property("Title").get(), "'100%'", "the Title stays for hosts that show it");
    expect_value(item_property("XAyatanaLabel").get(), "'100%'", "and the label");
}

TEST_F(StatusNotifierTest, SetTitleChangesTitleAndLabelAndSignalsBoth) {
    StatusNotifier& item = start_item();
    SignalRecorder recorder(host_.get(), StatusNotifier::item_path);

    ASSERT_TRUE(item.set_title("57%").has_value());
    ASSERT_TRUE(run_until([&] { return recorder.find("XAyatanaNewLabel") != nullptr; }));
    // Checked without a wait of its own: NewTitle has to have arrived by the time the label's
    // signal is seen.
    ASSERT_NE(recorder.find("NewTitle"), nullptr);
    // The signal carries the label and its guide, and the item uses the title for both.
    expect_value(recorder.find("XAyatanaNewLabel")->parameters.get(), "('57%', '57%')", "label signal");
    expect_value(item_property("Title").get(), "'57%'", "Title");
    expect_value(item_property("XAyatanaLabel").get(), "'57%'", "XAyatanaLabel");
    expect_value(item_property("XAyatanaLabelGuide").get(), "'57%'", "XAyatanaLabelGuide");
}

TEST_F(StatusNotifierTest, HiddenItemIsPassiveAndShownAgainActive) {
    StatusNotifier& item = start_item();
    SignalRecorder recorder(host_.get(), StatusNotifier::item_path);

    ASSERT_TRUE(item.set_visible(false).has_value());
    ASSERT_TRUE(run_until([&] { return recorder.find("NewStatus") != nullptr; }));
    expect_value(recorder.find("NewStatus")->parameters.get(), "('Passive',)", "NewStatus");
    // A hidden item gives up its bus name, so its status is read through the connection's unique
    // name.
    expect_value(unique_property("Status").get(), "'Passive'", "Status when hidden");

    ASSERT_TRUE(item.set_visible(true).has_value());
    // Exactly two signals: hiding and showing give one NewStatus each and nothing else on this
    // path. Another signal recorded in between would make the check of entry 1 below look at the
    // wrong one.
    ASSERT_TRUE(run_until([&] { return recorder.signals().size() == 2; }));
    expect_value(recorder.signals()[1].parameters.get(), "('Active',)", "NewStatus");
    expect_value(item_property("Status").get(), "'Active'", "Status when shown");
}

TEST_F(StatusNotifierTest, HidingTakesTheItemOffTheWatchersListAndShowingPutsItBack) {
    FakeWatcher& first = start_watcher();
    StatusNotifier& item = start_item();
    const std::vector<std::string> listed = {item.bus_name()};
    // Waits for the exact list, so a second entry for the same item would not pass either.
    ASSERT_TRUE(run_until([&] { return first.items() == listed; }));

    NameWatch name(host_.get(), item.bus_name());
    // The name has to be seen first, or the wait for its absence after hiding could end before the
    // watch had reported at all.
    ASSERT_TRUE(run_until([&] { return name.present(); }));
    ASSERT_TRUE(item.set_visible(false).has_value());
    ASSERT_TRUE(run_until([&] { return first.items().empty() && !name.present(); }));

    // A watcher that starts while the item is hidden never hears of it.
    watcher_.reset();
    FakeWatcher& second = start_watcher();
    // The condition is never true, so this runs the main context for the full half second and
    // gives an unwanted registration time to arrive. The result, false by design, is not used.
    run_until([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(second.registrations().empty());

    ASSERT_TRUE(item.set_visible(true).has_value());
    ASSERT_TRUE(run_until([&] { return second.items() == listed; }));
    EXPECT_TRUE(name.present());
    // Showing the item registers it once, not once for the watcher and again for the return of its
    // name.
    EXPECT_EQ(second.registrations().size(), 1u);
    expect_value(item_property("Status").get(), "'Active'", "Status when shown again");
}

TEST_F(StatusNotifierTest, SetTooltipChangesTheToolTipAndSignals) {
    StatusNotifier& item = start_item();
    SignalRecorder recorder(host_.get(), StatusNotifier::item_path);

    ASSERT_TRUE(item.set_tooltip("Kontingente").has_value());
    ASSERT_TRUE(run_until([&] { return recorder.find("NewToolTip") != nullptr; }));
    // The tooltip's text goes into the third of the four fields; the icon name, the pixmaps and
    // the last text stay empty.
    expect_value(item_property("ToolTip").get(), "('', @a(iiay) [], 'Kontingente', '')", "ToolTip");
}

TEST_F(StatusNotifierTest, TextsThatAreNotUtf8AreRefused) {
    StatusNotifier& item = start_item();
    // The byte 0xff cannot occur anywhere in UTF-8.
    EXPECT_FALSE(item.set_title("\xff%").has_value());
    // The length is given so that the string keeps its zero byte; built from the literal alone it
    // would end after "a". A D-Bus string cannot hold a zero byte.
    EXPECT_FALSE(item.set_tooltip(std::string("a\0b", 3)).has_value());
    // 0xc3 opens a sequence of two bytes, and the second is missing. One bad label is enough to
    // have the whole menu refused.
    EXPECT_FALSE(item.set_menu({{"open", "\xc3"}}).has_value());
    expect_value(item_property("Title").get(), "'42%'", "Title after a refused one");
}

TEST_F(StatusNotifierTest, CreateFailsWithoutABusOrWithBadSettings) {
    EXPECT_EQ(StatusNotifier::create(nullptr, settings_, options_).error(), "The tray item needs a D-Bus session connection.");

    // Each bad value goes into a copy, so settings_ stays valid for the item that is started
    // further down.
    auto bad_title = settings_;
    bad_title.title = "\xfe";
    EXPECT_EQ(StatusNotifier::create(item_bus_.get(), bad_title, options_).error(), "The tray item's texts are not valid UTF-8.");

    auto bad_icon = settings_;
    auto image = std::make_shared<desktop::Image>(*solid_image(4, 4));
    // A 4 x 4 icon needs 64 bytes, so 3 are far too few. This is the same check, with the same
    // message, that set_icon makes on a running item.
    image->rgba.resize(3);
    bad_icon.icon = desktop::TrayIcon{"claude", image};
    EXPECT_EQ(StatusNotifier::create(item_bus_.get(), bad_icon, options_).error(),
              "The tray icon's pixel data does not match its size.");

    // The paths are taken while one item lives on the connection.
    start_item();
    // The settings are the ones that just worked, so the failure can come only from the item that
    // already lives on this connection.
    const auto second = StatusNotifier::create(item_bus_.get(), settings_, options_);
    ASSERT_FALSE(second.has_value());
    EXPECT_NE(second.error().find("Could not put the tray item on D-Bus"), std::string::npos) << second.error();
}

// --- item methods -----------------------------------------------------------------

TEST_F(StatusNotifierTest, ActivateIsALeftClickAtThePointGiven) {
    start_item();
    const Reply reply = item_call("Activate", g_variant_new("(ii)", 812, 4));
    ASSERT_TRUE(reply.value) << reply.error;
    // Looked at as soon as the reply is in, with no further wait: the click has to be handled
    // before Activate is answered.
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].kind, desktop::TrayEvent::Kind::Click);
    EXPECT_EQ(events_[0].button, desktop::MouseButton::Left);
    EXPECT_TRUE(events_[0].button_up);
    // The host gives a point and no icon size, so the rectangle starts at that point and has no
    // width or height.
    EXPECT_EQ(events_[0].rect, (desktop::Rect{812, 4, 0, 0}));
}

TEST_F(StatusNotifierTest, TheHostsActivationTokenGoesWithTheNextActivateOnly) {
    std::vector<desktop::gtk::ItemActivation> activations;
    options_.on_activation = [&](const desktop::gtk::ItemActivation& activation) {
        // Heard before the click, so the window the click shows can use it.
        EXPECT_EQ(events_.size(), activations.size());
        activations.push_back(activation);
    };
    start_item();
    ASSERT_TRUE(item_call("ProvideXdgActivationToken", g_variant_new("(s)", "token-1")).value);
    ASSERT_TRUE(item_call("Activate", g_variant_new("(ii)", 812, 4)).value);
    ASSERT_TRUE(item_call("Activate", g_variant_new("(ii)", 10, 15)).value);
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0].token, "token-1");
    EXPECT_EQ(activations[0].point.point, (desktop::Point{812, 4}));
    // No waybar among the hosts: a point on the screen.
    EXPECT_FALSE(activations[0].point.in_bar);
    // The first Activate used the token up, so the second one, which no new token preceded, comes
    // with an empty one.
    EXPECT_EQ(activations[1].token, "");
    EXPECT_EQ(events_.size(), 2u);
}

// A tray host in a process of its own, started under a panel's program name,
// which is what the item's survey of its hosts reads.
class HostProcess {
public:
    HostProcess(const PrivateBus& bus, const char* program, const std::string& name) {
        const std::string address = "DBUS_SESSION_BUS_ADDRESS=" + bus.address();
        // The first entry is the file to run and the second becomes the program's own argv[0],
        // because of G_SPAWN_FILE_AND_ARGV_ZERO below. The process thus runs one binary under the
        // name in `program`, and gets the bus name as its first argument.
        const char* argv[] = {PELSO_BUS_NAME_HOLDER, program, name.c_str(), nullptr};
        // This is the child's whole environment; nothing of the test's own is passed on, so the
        // private bus is the one session bus it is told of.
        const char* envp[] = {address.c_str(), nullptr};
        GError* error = nullptr;
        // G_SPAWN_DO_NOT_REAP_CHILD leaves the ended child to this class, so the pid stays valid
        // until the destructor waits for it.
        if (g_spawn_async(nullptr, const_cast<gchar**>(argv), const_cast<gchar**>(envp),
                          static_cast<GSpawnFlags>(G_SPAWN_FILE_AND_ARGV_ZERO | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                          nullptr, &pid_, &error) == FALSE) {
            failure_ = error->message;
            g_error_free(error);
        }
    }
    ~HostProcess() {
        // The start failed and there is no child. The check matters: kill with pid 0 would signal
        // the test's whole process group.
        if (pid_ == 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    const std::string& failure() const { return failure_; }

private:
    GPid pid_ = 0;
    std::string failure_;
};

// waybar tells some clicks twice, a millisecond apart. Showing the popover on
// a loaded machine takes longer than that while the second telling waits in
// the queue; it is still the same click, and a later click is a new one.
TEST_F(StatusNotifierTest, UnderWaybarAClickToldTwiceIsOneHoweverLongTheFirstTakesToHandle) {
    const std::string host_name = "org.kde.StatusNotifierHost-waybar-" + std::to_string(getpid());
    const HostProcess waybar(*bus_, "waybar", host_name);
    ASSERT_EQ(waybar.failure(), "");
    NameWatch host_present(host_.get(), host_name);
    // The host is on the bus before the item is created, so the item's survey can find it.
    ASSERT_TRUE(run_until([&] { return host_present.present(); }));
    std::vector<desktop::gtk::ItemActivation> activations;
    options_.on_activation = [&](const desktop::gtk::ItemActivation& activation) { activations.push_back(activation); };
    // Takes the place of the fixture's handler. The first click blocks the only thread for 200 ms,
    // far longer than the gap between the two calls, so the second is still waiting when the
    // handler returns.
    settings_.on_event = [this](const desktop::TrayEvent& event) {
        events_.push_back(event);
        if (events_.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    start_watcher();
    // Set up before the item starts, so that its first NewIcon cannot be missed.
    SignalRecorder signals(host_.get(), StatusNotifier::item_path);
    start_item();
    // Its icon is announced once the survey of the hosts is done.
    ASSERT_TRUE(run_until([&] { return signals.find("NewIcon") != nullptr; }));

    // Both sent before either is answered, as waybar does.
    int answered = 0;
    // Sends without waiting for the answer. item_call would wait for each reply, and the second
    // click would then be sent after the first had been handled.
    const auto activate = [&] {
        g_dbus_connection_call(
            host_.get(), item_->bus_name().c_str(), StatusNotifier::item_path, item_interface, "Activate",
            g_variant_new("(ii)", 10, 15), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* bus, GAsyncResult* result, gpointer count) {
                if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr))
                    g_variant_unref(reply);
                // Failed calls are counted as well, so a wait ends on an error too and the checks
                // after it report what is wrong. The pointer is to a local of the test, which
                // waits for the answers before it returns.
                ++*static_cast<int*>(count);
            },
            &answered);
    };
    activate();
    activate();
    ASSERT_TRUE(run_until([&] { return answered == 2; }));
    // Both calls were answered, yet one event and one activation came of them: the repeated click
    // is accepted and dropped, not refused.
    ASSERT_EQ(events_.size(), 1u);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_TRUE(activations[0].point.in_bar) << "the survey did not find waybar";

    // Well after the first was handled: another click.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    activate();
    ASSERT_TRUE(run_until([&] { return answered == 3; }));
    EXPECT_EQ(events_.size(), 2u);
}

// A host starts a launch-feedback sequence with each token it gives (GNOME
// shows a busy pointer for it): the sequence ends once the host's next call
// has been handled, whatever that call did.
TEST_F(StatusNotifierTest, EachTokensSequenceEndsOnceTheCallAfterItIsHandled) {
    std::vector<std::string> ended;
    std::vector<std::size_t> ended_before_handler;
    // Notes how many sequences had ended when a menu handler ran. Zero is right each time, since a
    // sequence may end only after the handler.
    options_.on_launch_done = [&](const std::string& id) { ended.push_back(id); };
    settings_.on_menu = [&](std::string_view id) {
        chosen_.emplace_back(id);
        ended_before_handler.push_back(ended.size());
    };
    start_item();
    struct Case {
        const char* name;
        const char* interface;
        const char* path;
        const char* method;
        GVariant* parameters;
    };
    // The rows use both menu calls and three item methods, of which the two middle clicks do
    // nothing else. Each row's parameters are used for a single call.
    for (const auto& c : std::vector<Case>{
             {"a menu entry", menu_interface, StatusNotifier::menu_path, "Event",
              g_variant_new("(isvu)", 3, "clicked", g_variant_new_int32(0), 0u)},
             {"a group of menu events", menu_interface, StatusNotifier::menu_path, "EventGroup",
              g_variant_new_parsed("([(2, 'clicked', <0>, uint32 0)],)")},
             {"Activate", item_interface, StatusNotifier::item_path, "Activate", g_variant_new("(ii)", 5, 5)},
             {"a middle click", item_interface, StatusNotifier::item_path, "SecondaryActivate",
              g_variant_new("(ii)", 5, 5)},
             {"an Ayatana middle click", item_interface, StatusNotifier::item_path, "XAyatanaSecondaryActivate",
              g_variant_new("(u)", 0u)},
         }) {
        ended.clear();
        ended_before_handler.clear();
        // The row's name is part of the token, so an id left over from another row could not pass
        // for this one.
        const std::string token = std::string("gnome-shell/pelso/1-0-host_TIME") + c.name;
        ASSERT_TRUE(item_call("ProvideXdgActivationToken", g_variant_new("(s)", token.c_str())).value) << c.name;
        // The token by itself ends nothing; the row's call has to come first.
        EXPECT_TRUE(ended.empty()) << c.name;
        const Reply reply = call(host_.get(), item_->bus_name(), c.path, c.interface, c.method, c.parameters);
        EXPECT_TRUE(reply.value) << c.name << ": " << reply.error;
        EXPECT_EQ(ended, std::vector<std::string>{token}) << c.name;
        // Filled by the menu rows alone. In the others no entry is chosen, so the list is empty
        // and this loop checks nothing.
        for (const std::size_t seen : ended_before_handler) EXPECT_EQ(seen, 0u) << c.name << ": ended before it was handled";
    }

    // A token no call followed ends when the next one comes; a call without a token ends nothing.
    ended.clear();
    ASSERT_TRUE(item_call("ProvideXdgActivationToken", g_variant_new("(s)", "first")).value);
    ASSERT_TRUE(item_call("ProvideXdgActivationToken", g_variant_new("(s)", "second")).value);
    // The item holds one token at a time, so the second pushes out the first, whose sequence would
    // otherwise stay open.
    EXPECT_EQ(ended, std::vector<std::string>{"first"});
    ASSERT_TRUE(item_call("Activate", g_variant_new("(ii)", 5, 5)).value);
    ASSERT_TRUE(item_call("Activate", g_variant_new("(ii)", 5, 5)).value);
    // The first Activate ends "second"; the next one finds no token and adds nothing to the list.
    EXPECT_EQ(ended, (std::vector<std::string>{"first", "second"}));
}

// Plasma provides one before it opens the menu too, whose entries may show a
// window with no Activate coming: each token is heard as it comes.
TEST_F(StatusNotifierTest, EachTokenAHostProvidesIsHeardAsItComes) {
    std::vector<std::string> tokens;
    options_.on_token = [&](const std::string& token) { tokens.push_back(token); };
    start_item();
    ASSERT_TRUE(item_call("ProvideXdgActivationToken", g_variant_new("(s)", "before-the-menu")).value);
    // No Activate has been sent at this point, so the callback cannot depend on one.
    EXPECT_EQ(tokens, (std::vector<std::string>{"before-the-menu"}));
    EXPECT_TRUE(events_.empty());
    ASSERT_TRUE(item_call("ProvideXdgActivationToken", g_variant_new("(s)", "")).value);
    EXPECT_EQ(tokens.size(), 1u) << "an empty token is none";
}

TEST_F(StatusNotifierTest, OtherPointerMethodsDoNothing) {
    start_item();
    struct Case {
        const char* method;
        GVariant* parameters;
    };
    // A host may send any of these, so each has to get a proper reply and not a D-Bus error, even
    // though neither callback is to hear of it.
    for (const auto& c : std::vector<Case>{{"SecondaryActivate", g_variant_new("(ii)", 1, 2)},
                                           {"ContextMenu", g_variant_new("(ii)", 3, 4)},
                                           {"Scroll", g_variant_new("(is)", 120, "vertical")},
                                           {"XAyatanaSecondaryActivate", g_variant_new("(u)", 7u)}}) {
        const Reply reply = item_call(c.method, c.parameters);
        EXPECT_TRUE(reply.value) << c.method << ": " << reply.error;
    }
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(chosen_.empty());
}

// --- the menu -------------------------------------------------------------------

struct LayoutItem {
    gint32 id = 0;
    // The three optionals keep a property that was not sent apart from one that is empty or false.
    // The test that asks for certain property names relies on this.
    std::optional<std::string> type;
    std::optional<std::string> label;
    std::optional<bool> enabled;
    std::vector<LayoutItem> children;
};

std::optional<std::string> string_member(GVariant* properties, const char* name) {
    const gchar* text = nullptr;
    // The lookup also fails when the value is there but is no string, so that case counts as
    // missing too. The text it finds is borrowed from `properties`, hence the copy in the return
    // below.
    if (!g_variant_lookup(properties, name, "&s", &text)) return std::nullopt;
    return std::string(text);
}

// Reads one node (id, properties, children) and calls itself for each child, so a nested menu
// comes out as a tree. Everything is copied, and the result does not depend on the GVariant it
// came from.
LayoutItem read_layout(GVariant* node) {
    LayoutItem item;
    GVariant* properties = nullptr;
    GVariant* children = nullptr;
    g_variant_get(node, "(i@a{sv}@av)", &item.id, &properties, &children);
    item.type = string_member(properties, "type");
    item.label = string_member(properties, "label");
    // GLib writes a gboolean for "b", which is as large as an int; a C++ bool would be too small
    // to receive it.
    gboolean enabled = FALSE;
    if (g_variant_lookup(properties, "enabled", "b", &enabled)) item.enabled = enabled != FALSE;
    for (gsize at = 0; at < g_variant_n_children(children); ++at) {
        // Each child is packed in a variant of its own, so it takes two steps, and two releases,
        // to get at the node.
        GVariant* boxed = g_variant_get_child_value(children, at);
        GVariant* child = g_variant_get_variant(boxed);
        item.children.push_back(read_layout(child));
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(properties);
    return item;
}

struct Layout {
    guint32 revision = 0;
    LayoutItem root;
};

// Takes the (revision, root node) pair of a GetLayout reply apart; empty when the call failed, so
// the tests assert on it before they read the layout.
std::optional<Layout> get_layout(const Reply& reply) {
    if (!reply.value) return std::nullopt;
    Layout layout;
    GVariant* node = nullptr;
    g_variant_get(reply.value.get(), "(u@(ia{sv}av))", &layout.revision, &node);
    layout.root = read_layout(node);
    g_variant_unref(node);
    return layout;
}

GVariant* layout_request(gint32 parent, gint32 depth, std::vector<const char*> names) {
    // "^as" reads up to a null pointer, so one is added; the vector is passed by value to allow
    // it. With no names the list is empty, which asks for all properties.
    names.push_back(nullptr);
    return g_variant_new("(ii^as)", parent, depth, names.data());
}

TEST_F(StatusNotifierTest, MenuPropertiesReadBack) {
    start_item();
    struct Case {
        const char* name;
        const char* value;
    };
    for (const auto& c : std::vector<Case>{{"Version", "uint32 3"},
                                           {"TextDirection", "'ltr'"},
                                           {"Status", "'normal'"},
                                           {"IconThemePath", "@as []"}}) {
        expect_value(property(host_.get(), item_->bus_name(), StatusNotifier::menu_path, menu_interface, c.name).get(),
                     c.value, c.name);
    }
}

TEST_F(StatusNotifierTest, GetLayoutListsTheEntriesUnderTheRoot) {
    start_item();
    // Parent 0 is the root and depth -1 sets no limit, so the whole menu comes back.
    const auto layout = get_layout(menu_call("GetLayout", layout_request(0, -1, {})));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->root.id, 0);
    ASSERT_EQ(layout->root.children.size(), 3u);
    const std::vector<std::string> labels = {"Open Pelso AI Quota Tracker", "Refresh All", "Quit Pelso AI Quota Tracker"};
    for (std::size_t at = 0; at < 3; ++at) {
        const LayoutItem& entry = layout->root.children[at];
        EXPECT_EQ(entry.id, static_cast<gint32>(at + 1));
        // Comparing an optional with a plain value fails when the property is missing, so presence
        // is checked here as well.
        EXPECT_EQ(entry.label, labels[at]);
        EXPECT_EQ(entry.enabled, true);
        EXPECT_EQ(entry.type, "standard");
        EXPECT_TRUE(entry.children.empty());
    }
}

TEST_F(StatusNotifierTest, GetLayoutHonoursDepthParentAndPropertyNames) {
    start_item();
    // Depth 0 asks for the node itself, without its entries.
    const auto shallow = get_layout(menu_call("GetLayout", layout_request(0, 0, {})));
    ASSERT_TRUE(shallow);
    EXPECT_TRUE(shallow->root.children.empty());

    // The node that was asked for becomes the root of the reply, under its own id.
    const auto one = get_layout(menu_call("GetLayout", layout_request(2, -1, {})));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->root.id, 2);
    EXPECT_EQ(one->root.label, "Refresh All");

    // One level is enough here, as the menu has no submenus. The properties that are not named
    // have to be absent, not present with a default.
    const auto labels_only = get_layout(menu_call("GetLayout", layout_request(0, 1, {"label"})));
    ASSERT_TRUE(labels_only);
    ASSERT_EQ(labels_only->root.children.size(), 3u);
    EXPECT_EQ(labels_only->root.children[0].label, "Open Pelso AI Quota Tracker");
    EXPECT_EQ(labels_only->root.children[0].enabled, std::nullopt);
    EXPECT_EQ(labels_only->root.children[0].type, std::nullopt);

    // The menu has three entries, so 4 is just past the last id. It is answered with an error, not
    // with an empty layout.
    const Reply unknown = menu_call("GetLayout", layout_request(4, -1, {}));
    EXPECT_FALSE(unknown.value);
    EXPECT_NE(unknown.error.find("No menu item with id 4"), std::string::npos) << unknown.error;
}

TEST_F(StatusNotifierTest, PropertyQueriesAnswerForKnownIdsOnly) {
    start_item();
    struct Case {
        const char* method;
        GVariant* parameters;
        const char* reply;  // nullptr: an error
    };
    // Known, unknown and root, in this order. The expected reply leaves 7 out without an error and
    // lists 0 with no properties, since the root has no label.
    const gint32 ids[] = {1, 7, 0};
    const char* label[] = {"label", nullptr};
    // The root and the first entry exist, so 6 alone is to be reported. The reply's first list, of
    // menus that need an update, stays empty.
    const gint32 show_ids[] = {0, 1, 6};
    for (const auto& c : std::vector<Case>{
             {"GetGroupProperties",
              g_variant_new("(@ai^as)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids, 3, sizeof(gint32)), label),
              "([(1, {'label': <'Open Pelso AI Quota Tracker'>}), (0, @a{sv} {})],)"},
             {"GetProperty", g_variant_new("(is)", 3, "label"), "(<'Quit Pelso AI Quota Tracker'>,)"},
             {"GetProperty", g_variant_new("(is)", 3, "icon-name"), nullptr},
             {"GetProperty", g_variant_new("(is)", 8, "label"), nullptr},
             {"AboutToShow", g_variant_new("(i)", 0), "(false,)"},
             {"AboutToShow", g_variant_new("(i)", 5), nullptr},
             {"AboutToShowGroup",
              g_variant_new("(@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, show_ids, 3, sizeof(gint32))),
              "(@ai [], [6])"},
         }) {
        const Reply reply = menu_call(c.method, c.parameters);
        if (c.reply == nullptr) {
            EXPECT_FALSE(reply.value) << c.method << " answered " << print(reply.value.get());
        } else {
            // The error's text goes into the description, so a call that failed unexpectedly says
            // why when the missing value is reported.
            expect_value(reply.value.get(), c.reply, std::string(c.method) + " " + reply.error);
        }
    }
}

TEST_F(StatusNotifierTest, ClickedEventsReachTheMenuHandlerWithTheEntryId) {
    start_item();
    struct Case {
        gint32 id;
        const char* event;
        std::vector<std::string> chosen;
    };
    // A click alone chooses an entry. "hovered" and "opened" are accepted for known ids but do not
    // reach the handler, and 0 is the root itself.
    for (const auto& c : std::vector<Case>{{1, "clicked", {"open"}},
                                           {3, "clicked", {"quit"}},
                                           {2, "hovered", {}},
                                           {0, "opened", {}}}) {
        chosen_.clear();
        const Reply reply = menu_call("Event", g_variant_new("(isvu)", c.id, c.event, g_variant_new_int32(0), 0u));
        EXPECT_TRUE(reply.value) << c.id << " " << c.event << ": " << reply.error;
        // Compared right after the reply: the handler has to run before Event is answered.
        EXPECT_EQ(chosen_, c.chosen) << c.id << " " << c.event;
    }

    chosen_.clear();
    const Reply unknown = menu_call("Event", g_variant_new("(isvu)", 9, "clicked", g_variant_new_int32(0), 0u));
    EXPECT_FALSE(unknown.value);
    EXPECT_TRUE(chosen_.empty());
}

TEST_F(StatusNotifierTest, EventGroupReportsUnknownIdsAndHandlesTheRest) {
    start_item();
    const Reply mixed = menu_call(
        "EventGroup", g_variant_new_parsed("([(2, 'clicked', <0>, uint32 0), (9, 'clicked', <0>, uint32 0)],)"));
    // A group that is partly known succeeds and returns the ids it could not find, here 9, while
    // entry 2 is still handled.
    expect_value(mixed.value.get(), "([9],)", "mixed group " + mixed.error);
    EXPECT_EQ(chosen_, (std::vector<std::string>{"refresh"}));

    chosen_.clear();
    const Reply none_known = menu_call("EventGroup", g_variant_new_parsed("([(9, 'clicked', <0>, uint32 0)],)"));
    // With no known id in the group the call fails as a whole and does not return [9].
    EXPECT_FALSE(none_known.value);
    EXPECT_TRUE(chosen_.empty());
}

TEST_F(StatusNotifierTest, SetMenuAnnouncesANewLayoutWithTheNewTexts) {
    StatusNotifier& item = start_item();
    SignalRecorder recorder(host_.get(), StatusNotifier::menu_path);

    ASSERT_TRUE(item.set_menu({{"open", "Ouvrir"}, {"quit", "Quitter_maintenant"}}).has_value());
    ASSERT_TRUE(run_until([&] { return recorder.find("LayoutUpdated") != nullptr; }));
    // The arguments are the new revision and the parent whose entries changed. The first layout
    // had revision 1, so one change gives 2, and parent 0 stands for the whole menu.
    expect_value(recorder.find("LayoutUpdated")->parameters.get(), "(uint32 2, 0)", "LayoutUpdated");

    const auto layout = get_layout(menu_call("GetLayout", layout_request(0, -1, {})));
    ASSERT_TRUE(layout);
    // The revision in the layout has to match the one in the signal, so a host can tell that it
    // has read the announced state.
    EXPECT_EQ(layout->revision, 2u);
    ASSERT_EQ(layout->root.children.size(), 2u);
    EXPECT_EQ(layout->root.children[0].label, "Ouvrir");
    // A lone underscore would mark a mnemonic; doubled it shows as itself.
    EXPECT_EQ(layout->root.children[1].label, "Quitter__maintenant");

    // Id 2 was "refresh" in the first menu. The new menu is numbered from 1 again, so the same id
    // now chooses "quit", and the handler gets the entry's own id without any change to the text.
    const Reply reply = menu_call("Event", g_variant_new("(isvu)", 2, "clicked", g_variant_new_int32(0), 0u));
    EXPECT_TRUE(reply.value) << reply.error;
    EXPECT_EQ(chosen_, (std::vector<std::string>{"quit"}));
}

}  // namespace
}  // namespace sni_test
