#pragma once

#include "desktop/app.hpp"
#include "support/result.hpp"

// The main window and the popover under the tray item.
namespace shell {

inline constexpr const char* main_window = "main";
inline constexpr const char* popover_window = "popover";

// How the two windows are built.
desktop::WindowSettings main_window_settings();
desktop::WindowSettings popover_window_settings();

// Builds "main", then "popover"; the first failure is returned.
Result<void> build_windows(desktop::App& app);

// Brings the app to the front at start: the main window takes the focus.
void bring_to_front(desktop::App& app);

// Hides a visible popover; otherwise places it under the tray item and shows it.
void toggle_popover(desktop::App& app);

Result<void> hide_popover(desktop::App& app);

// Shows, unminimises and focuses "main" (also what the command open_main_window does).
Result<void> show_main_window(desktop::App& app);

}  // namespace shell
