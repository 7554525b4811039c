#include "sni/private_bus.hpp"

#include "common/process_table.hpp"

#include <sys/prctl.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

namespace sni_test {

namespace {

std::string take_message(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

// A crashed test must not leave its daemon behind.
void end_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

// Whether a process that still runs has `pair` in its environment.
bool any_running_with(const std::string& pair) {
    for (const auto& process : testing_support::process_table())
        if (process.running && testing_support::has_environment(process.pid, pair)) return true;
    return false;
}

}  // namespace

void ConnectionUnref::operator()(GDBusConnection* bus) const noexcept {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
}

PrivateBus::PrivateBus(const std::string& config_file) {
    GSubprocessLauncher* launcher =
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_set_child_setup(launcher, end_with_parent, nullptr, nullptr);
    // What the bus starts on demand (the accessibility bus, dconf) puts its
    // sockets and files in this folder, not in the user's home where every
    // test's would share one path.
    const auto runtime = dir_ / "runtime";
    const auto home = dir_ / "home";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(home);
    g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "HOME", home.c_str(), TRUE);
    for (const char* variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        g_subprocess_launcher_unsetenv(launcher, variable);
    GError* error = nullptr;
    const std::string config = config_file.empty() ? std::string("--session") : "--config-file=" + config_file;
    // In place of the configuration's own, which is in /tmp.
    const std::string address = "--address=unix:dir=" + dir_.path().string();
    daemon_ = g_subprocess_launcher_spawn(launcher, &error, "dbus-daemon", config.c_str(), address.c_str(),
                                          "--nofork", "--print-address", nullptr);
    g_object_unref(launcher);
    if (daemon_ == nullptr) {
        failure_ = "dbus-daemon did not start: " + take_message(error);
        return;
    }
    // The daemon prints its address once it listens, or ends and closes the pipe.
    GDataInputStream* output = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
    gchar* line = g_data_input_stream_read_line(output, nullptr, nullptr, &error);
    g_object_unref(output);
    if (line == nullptr) {
        failure_ = "dbus-daemon printed no address: " + take_message(error);
        return;
    }
    address_ = line;
    g_free(line);
}

PrivateBus::~PrivateBus() {
    if (daemon_ == nullptr) return;
    g_subprocess_force_exit(daemon_);
    g_subprocess_wait(daemon_, nullptr, nullptr);
    g_object_unref(daemon_);
    // What the bus started on demand (detached from it) ends on its own once
    // the bus is gone, and dconf writes its file on the way: the folder goes
    // after them. The limit only leaves behind a helper that never ends.
    const std::string marker = "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (any_running_with(marker) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

Connection PrivateBus::connect() const {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus == nullptr) g_clear_error(&error);
    return Connection(bus);
}

}  // namespace sni_test
