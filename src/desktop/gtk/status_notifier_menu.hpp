#pragma once

#include "desktop/tray_settings.hpp"

#include <gio/gio.h>

#include <vector>

namespace desktop::gtk::sni {

bool valid_menu(const std::vector<MenuEntry>& entries);

// The item's flat menu as com.canonical.dbusmenu; its user data is the item's state.
extern const GDBusInterfaceVTable menu_vtable;

}  // namespace desktop::gtk::sni
