#pragma once

#include "sni/private_bus.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <vector>

namespace gtk_test {

// The desktop's accessibility bus, which GTK starts through the session bus
// when an app runs without NO_AT_BRIDGE; empty while there is none.
sni_test::Connection accessibility_bus(GDBusConnection* session_bus);

// The accessibility bus that the session bus starts puts its socket under the
// runtime folder of the bus's own environment, by default one under the
// user's home that every test on this machine shares; this gives it
// `runtime_dir` instead. Whether the session bus took it.
bool keep_accessibility_bus_in(GDBusConnection* session_bus, const std::filesystem::path& runtime_dir);

// The names of every accessible object the applications on that bus show,
// as a screen reader would read them (a label's name is its text).
std::vector<std::string> accessible_texts(GDBusConnection* accessibility);

}  // namespace gtk_test
