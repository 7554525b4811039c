/*
 * Runs a real dunst as a child process on a given display and bus, and reads back what it
 * received. The constructor starts it and then polls the bus until the notifications name has an
 * owner; whatever goes wrong is kept as a text for failure(). Reading the history runs dunstctl as
 * a further child on the same bus and turns its JSON output into plain records. The destructor
 * ends the daemon and waits for it.
 */
#include "notify/dunst.hpp"

#include "json/json.hpp"

#include <sys/prctl.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace notify_test {

namespace {

// Runs in the child before the program is loaded, and the setting outlasts the exec. It covers a
// test run that dies without reaching the destructor. Linux ties the signal to the thread that
// started the child, so that thread must outlive it.
void end_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

// The caller owns the launcher and must release it after spawning.
GSubprocessLauncher* launcher_for(const std::string& bus_address, GSubprocessFlags flags) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
    g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", bus_address.c_str(), TRUE);
    g_subprocess_launcher_set_child_setup(launcher, end_with_parent, nullptr, nullptr);
    return launcher;
}

// An error or a timeout of five seconds counts as no owner, so the caller can simply ask again.
bool name_has_owner(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.Notifications"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

// Each member of a history entry is an object that holds its value under "data". A missing member,
// or one that is not text, gives an empty string.
std::string member_text(const json::Value& entry, const char* name) {
    const auto found = entry.find(name);
    if (found == entry.end() || !found->is_object()) return {};
    const auto data = found->find("data");
    return data != found->end() && data->is_string() ? data->get<std::string>() : std::string();
}

}  // namespace

Dunst::Dunst(const std::string& display, const std::string& bus_address) : bus_address_(bus_address) {
    GSubprocessLauncher* launcher = launcher_for(
        bus_address, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_setenv(launcher, "DISPLAY", display.c_str(), TRUE);
    // With this variable inherited, dunst could pick the developer's Wayland session over the
    // given X display.
    g_subprocess_launcher_unsetenv(launcher, "WAYLAND_DISPLAY");
    GError* error = nullptr;
    // An empty configuration file keeps the user's own dunstrc out of the test.
    process_ = g_subprocess_launcher_spawn(launcher, &error, "dunst", "-config", "/dev/null", nullptr);
    g_object_unref(launcher);
    if (process_ == nullptr) {
        failure_ = std::string("dunst did not start: ") + error->message;
        g_clear_error(&error);
        return;
    }
    // A connection of its own, not GLib's shared one, so it can be closed below without touching
    // other users of the bus.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus == nullptr) {
        failure_ = "no connection to the test bus";
        // The process is already running here; the destructor still ends it.
        return;
    }
    // The limit only ends a hang; dunst takes its name well within it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!name_has_owner(bus) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Asked once more, because the loop may have ended by the clock just as the name was taken.
    if (!name_has_owner(bus)) failure_ = "dunst did not take the notifications name";
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
}

Dunst::~Dunst() {
    if (process_ == nullptr) return;
    g_subprocess_send_signal(process_, SIGTERM);
    // Waiting makes sure the process is gone, and with it its hold on the name, before the object
    // is.
    g_subprocess_wait(process_, nullptr, nullptr);
    g_object_unref(process_);
}

// Failure to start and empty output look the same to the caller: an empty string.
std::string Dunst::dunstctl(const char* command) const {
    GSubprocessLauncher* launcher = launcher_for(
        bus_address_, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    GSubprocess* process = g_subprocess_launcher_spawn(launcher, nullptr, "dunstctl", command, nullptr);
    g_object_unref(launcher);
    if (process == nullptr) return {};
    gchar* out = nullptr;
    g_subprocess_communicate_utf8(process, nullptr, nullptr, &out, nullptr, nullptr);
    g_object_unref(process);
    std::string text = out != nullptr ? out : "";
    g_free(out);
    return text;
}

std::vector<Seen> Dunst::history() const {
    (void)dunstctl("close-all");
    const auto parsed = json::parse_strict(dunstctl("history"), json::Depth::Any);
    std::vector<Seen> seen;
    if (!parsed || !parsed->is_object()) return seen;
    const auto data = parsed->find("data");
    // The entries sit one level down, in the first element of "data". Output of any other shape
    // gives an empty history, not an error.
    if (data == parsed->end() || !data->is_array() || data->empty() || !(*data)[0].is_array()) return seen;
    for (const auto& entry : (*data)[0])
        seen.push_back({member_text(entry, "appname"), member_text(entry, "summary"), member_text(entry, "body")});
    return seen;
}

}  // namespace notify_test
