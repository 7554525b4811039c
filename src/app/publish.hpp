#pragma once

#include "app/core.hpp"
#include "desktop/app.hpp"
#include "model/records.hpp"

#include <optional>
#include <string>

namespace app {

struct TrayPick {
    const model::ProviderConnection* connection;
    const model::QuotaWindow* window;
};

// The window the tray title shows: the pinned one when it is usable, else the
// most-used window that is neither hidden, paid nor unlimited.
std::optional<TrayPick> tray_window(const model::DashboardState& state);

// "37%" for a used percent of 62.5 (halves go to the even neighbour); the
// remaining percent is clamped to 0..100.
std::string tray_title(double used_percent);

// Reads the whole state, sends it to the page as "quota:updated" and updates
// the tray item's title and icon. Fails only when the state cannot be read.
Result<model::DashboardState> publish_state(desktop::App& app, const Core& core);

}  // namespace app
