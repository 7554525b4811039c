/*
 * Builds the full set of environment variables for a run of the app, placing its folders under the
 * test's temporary home, and prepares the runtime folder on disk.
 */
#include "gtk/app_environment.hpp"

#include <cstdlib>
#include <filesystem>

namespace gtk_test {

std::map<std::string, std::string> app_environment(const testing_support::TempDir& home, const std::string& display,
                                                   const std::string& bus, int inspector_port) {
    std::map<std::string, std::string> environment{
        {"HOME", home.path().string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_RUNTIME_DIR", (home / "runtime").string()},
        {"LANG", "C.UTF-8"},
        {"GDK_BACKEND", "x11"},
        {"NO_AT_BRIDGE", "1"},
        {"DISPLAY", display},
        {"DBUS_SESSION_BUS_ADDRESS", bus},
        {"WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:" + std::to_string(inspector_port)},
    };
    // The search path is the one value taken over from the test's own environment. It stays out
    // when unset, since a string cannot be built from null.
    if (const char* path = std::getenv("PATH")) environment["PATH"] = path;
    std::filesystem::create_directories(home / "runtime");
    // A runtime folder has to be private to its user, so the mode is set to 0700 whatever the
    // umask left.
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    return environment;
}

}  // namespace gtk_test
