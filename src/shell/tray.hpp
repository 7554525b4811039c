#pragma once

#include "app/core.hpp"
#include "desktop/app.hpp"
#include "model/records.hpp"

#include <optional>
#include <string_view>
#include <vector>

// The tray item "main-tray": its menu, its clicks, its visibility and the window it shows.
namespace shell {

inline constexpr const char* tray_id = "main-tray";

// The three menu entries with their texts in `language`.
std::vector<desktop::MenuEntry> tray_menu(std::string_view language);

// Builds the item with its menu, tooltip, the title "—" and the app icon.
Result<void> build_tray(desktop::App& app, std::string_view language);

// Shows or hides the item; a missing item or a failure is ignored.
void apply_tray_visibility(desktop::App& app, bool visible);

// The bodies of the commands set_menu_bar_item_visible and set_tray_summary.
Result<model::DashboardState> set_menu_bar_item_visible(desktop::App& app, const app::Core& core, bool visible);
Result<model::DashboardState> set_tray_summary(desktop::App& app, const app::Core& core,
                                               const std::optional<model::TraySummary>& summary);

}  // namespace shell
