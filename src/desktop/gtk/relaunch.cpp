#include "desktop/gtk/relaunch.hpp"

#include "support/file_mask.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace desktop::gtk {

void relaunch_process(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      GDBusConnection* bus, const std::string& application_id) {
    // Keep the name (and so the one instance) when there is nothing to exec.
    if (access(executable.c_str(), X_OK) != 0) return;
    if (bus != nullptr) {
        GVariant* released = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", application_id.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (released != nullptr) g_variant_unref(released);
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    std::vector<std::string> copies = arguments;
    if (copies.empty()) copies.push_back(executable.string());
    std::vector<char*> argv;
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The new process starts as this one did, and narrows the mask itself.
    if (const auto mask = support::started_file_mask()) ::umask(*mask);
    execv(executable.c_str(), argv.data());
}

}  // namespace desktop::gtk
