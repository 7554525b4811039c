// What a desktop's shell asks of the running app besides clicks on the
// item: the launch feedback it starts before each of the item's actions,
// and a second launch of the app.
#include "gtk/app_windows.hpp"
#include "gtk/loopback_session.hpp"
#include "messages/messages.hpp"
#include "sni/main_loop.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gtk_test {
namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/StatusNotifierItem/Menu";

// The ID of a "remove" message; a value may be quoted, with backslash escapes.
std::optional<std::string> removed_id(const std::string& message) {
    const std::string start = "remove: ID=";
    if (!message.starts_with(start)) return std::nullopt;
    std::string id;
    const bool quoted = message.size() > start.size() && message[start.size()] == '"';
    for (std::size_t at = start.size() + (quoted ? 1 : 0); at < message.size(); ++at) {
        const char c = message[at];
        if (quoted ? c == '"' : c == ' ') break;
        if (c == '\\' && at + 1 < message.size()) ++at;
        id += message[at];
    }
    return id;
}

// The startup-notification messages sent to the root window, read as a
// window manager reads them: 20 bytes a client message, each message's
// text ending at its first zero byte.
class StartupMessages {
public:
    explicit StartupMessages(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        if (display_ == nullptr) return;
        begin_ = XInternAtom(display_, "_NET_STARTUP_INFO_BEGIN", False);
        more_ = XInternAtom(display_, "_NET_STARTUP_INFO", False);
        XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
        XSync(display_, False);
    }
    ~StartupMessages() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;

    bool connected() const { return display_ != nullptr; }

    // Every whole message so far, in order of arrival.
    const std::vector<std::string>& whole() {
        while (display_ != nullptr && XPending(display_) > 0) {
            XEvent event{};
            XNextEvent(display_, &event);
            if (event.type != ClientMessage || event.xclient.format != 8) continue;
            const Atom type = event.xclient.message_type;
            if (type != begin_ && type != more_) continue;
            std::string& text = partial_[event.xclient.window];
            if (type == begin_) text.clear();
            for (const char byte : event.xclient.data.b) {
                if (byte == '\0') {
                    whole_.push_back(text);
                    partial_.erase(event.xclient.window);
                    break;
                }
                text += byte;
            }
        }
        return whole_;
    }

    // Whether a "remove" message for the sequence `id` came.
    bool removed(const std::string& id) {
        const auto& all = whole();
        return std::any_of(all.begin(), all.end(), [&](const std::string& message) { return removed_id(message) == id; });
    }

private:
    Display* display_;
    Atom begin_ = 0;
    Atom more_ = 0;
    std::map<Window, std::string> partial_;
    std::vector<std::string> whole_;
};

class HostRequests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(session_.failure(), "");
        const auto started = session_.start({{"loops", false}});
        ASSERT_TRUE(started) << started.error();
        auto windows = app_windows(session_);
        ASSERT_TRUE(windows) << windows.error();
        windows_ = *windows;
        host_ = session_.bus().connect();
        ASSERT_TRUE(host_);
    }

    sni_test::Reply item_call(const char* method, GVariant* parameters) {
        return sni_test::call(host_.get(), windows_.item, item_path, "org.kde.StatusNotifierItem", method, parameters);
    }

    // The menu's id of the entry whose label is the text of `key`.
    std::optional<int> entry_id(const char* key) {
        const std::string label = messages::t("en-US", key);
        const auto reply = sni_test::call(host_.get(), windows_.item, menu_path, "com.canonical.dbusmenu",
                                          "GetGroupProperties", g_variant_new_parsed("([1, 2, 3, 4, 5, 6], ['label'])"));
        if (!reply.value) return std::nullopt;
        GVariantIter* entries = nullptr;
        g_variant_get(reply.value.get(), "(a(ia{sv}))", &entries);
        std::optional<int> found;
        gint32 id = 0;
        GVariant* properties = nullptr;
        while (g_variant_iter_next(entries, "(i@a{sv})", &id, &properties)) {
            const gchar* text = nullptr;
            if (!found && g_variant_lookup(properties, "label", "&s", &text) && label == text) found = id;
            g_variant_unref(properties);
        }
        g_variant_iter_free(entries);
        return found;
    }

    sni_test::Reply click_entry(int id) {
        return sni_test::call(host_.get(), windows_.item, menu_path, "com.canonical.dbusmenu", "Event",
                              g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    }

    LoopbackSession session_;
    AppWindows windows_;
    sni_test::Connection host_;
};

// GNOME's AppIndicator extension gives a token (a startup-notification id
// under XWayland) before each menu entry's event and each Activate; the
// shell shows a busy pointer until the app says that launch is complete.
TEST_F(HostRequests, EachActionEndsTheLaunchFeedbackItsTokenStarted) {
    StartupMessages startup(session_.display());
    ASSERT_TRUE(startup.connected());
    struct Case {
        const char* name;
        const char* entry;  // a menu entry's text key; none for Activate
    };
    int launch = 0;
    for (const auto& c : std::vector<Case>{{"Show Quotas", "Tray.ShowQuotas"},
                                           {"Show Quotas again", "Tray.ShowQuotas"},
                                           {"Activate", nullptr},
                                           {"Activate again", nullptr},
                                           {"Open", "Tray.Open"},
                                           {"Refresh All", "Tray.RefreshAll"},
                                           {"Quit", "Tray.Quit"}}) {
        ++launch;
        const std::string token = "gnome-shell/Pelso/" + std::to_string(launch) + "-0-test_TIME" +
                                  std::to_string(1000 + launch);
        ASSERT_EQ(item_call("ProvideXdgActivationToken", g_variant_new("(s)", token.c_str())).error, "") << c.name;
        if (c.entry != nullptr) {
            const auto id = entry_id(c.entry);
            ASSERT_TRUE(id) << c.name;
            ASSERT_EQ(click_entry(*id).error, "") << c.name;
        } else {
            ASSERT_EQ(item_call("Activate", g_variant_new("(ii)", 640, 0)).error, "") << c.name;
        }
        EXPECT_TRUE(wait_until([&] { return startup.removed(token); }, patient_wait))
            << c.name << "; messages seen: " << testing::PrintToString(startup.whole()) << "\n"
            << session_.app_log();
    }
    // Said before the app ended.
    EXPECT_EQ(session_.app().wait_exit(), 0) << session_.app_log();
}

// Launching the app again is how a person asks for the dashboard; the popover
// alone showing does not stand in for it.
TEST_F(HostRequests, ALaunchWhileOnlyThePopoverShowsHidesItAndShowsTheMainWindow) {
    XClient& x = session_.x();
    x.request_close(windows_.main);
    ASSERT_TRUE(wait_until([&] { return !x.viewable(windows_.main); }, patient_wait));
    ASSERT_TRUE(activate_item(session_, windows_.item));
    ASSERT_TRUE(wait_until([&] { return x.viewable(windows_.popover); }, patient_wait)) << session_.app_log();

    auto environment = session_.environment();
    environment["PELSO_LOOPBACK_CONFIG"] = (session_.home() / "loopback.json").string();
    AppProcess second(PELSO_QUOTA_LOOPBACK_EXE, environment, session_.home() / "second.stderr");
    ASSERT_TRUE(second.started()) << second.failure();
    EXPECT_EQ(second.wait_exit(), 0) << second.stderr_text();
    EXPECT_TRUE(wait_until([&] { return x.viewable(windows_.main) && !x.viewable(windows_.popover); }, patient_wait))
        << "main shown: " << x.viewable(windows_.main) << ", popover shown: " << x.viewable(windows_.popover) << "\n"
        << session_.app_log();
    EXPECT_TRUE(session_.app().running());
}

}  // namespace
}  // namespace gtk_test
