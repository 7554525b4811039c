#pragma once

#include "sni/main_loop.hpp"

#include <gio/gio.h>

#include <optional>
#include <string>

namespace sni_test {

// The id of the entry with this label in a tray item's menu (its dbusmenu
// at /StatusNotifierItem/Menu on the bus name `item`); none when it has none.
std::optional<int> menu_entry_id(GDBusConnection* bus, const std::string& item, const std::string& label);

// Chooses the entry, as a host does when it is clicked.
Reply choose_menu_entry(GDBusConnection* bus, const std::string& item, int id);

}  // namespace sni_test
