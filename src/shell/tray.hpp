#pragma once

#include "desktop/app.hpp"

#include <functional>
#include <string_view>
#include <vector>

// The tray item "main-tray": its menu, its clicks, its visibility and the window it shows.
namespace shell {

inline constexpr const char* tray_id = "main-tray";

// The three menu entries with their texts in `language`.
std::vector<desktop::MenuEntry> tray_menu(std::string_view language);

// Builds the item with its menu, tooltip, the title "—" and the app icon.
// The menu's "refresh" entry calls `refresh_all`, which must return at once.
Result<void> build_tray(desktop::App& app, std::string_view language, std::function<void()> refresh_all);

// Shows or hides the item; a missing item or a failure is ignored.
void apply_tray_visibility(desktop::App& app, bool visible);

}  // namespace shell
