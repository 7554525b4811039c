#pragma once

#include "app/core.hpp"
#include "desktop/app.hpp"
#include "model/records.hpp"

#include <optional>
#include <string>
#include <vector>

// Bodies of the commands that change one stored connection; each publishes.
namespace app {

Result<model::DashboardState> remove_connection(desktop::App& app, const Core& core, const std::string& id);
Result<model::DashboardState> rename_connection(desktop::App& app, const Core& core, const std::string& id,
                                                const std::optional<std::string>& label);
Result<model::DashboardState> set_connection_enabled(desktop::App& app, const Core& core, const std::string& id,
                                                     bool enabled);
Result<model::DashboardState> set_hidden_windows(desktop::App& app, const Core& core, const std::string& id,
                                                 const std::vector<std::string>& window_keys);
Result<model::DashboardState> refresh_connection(desktop::App& app, const Core& core, const std::string& id);
// Reads (and when due renews) the credentials and redeems the credit under the
// refresh lock, then refreshes the connection.
Result<model::DashboardState> use_reset_credit(desktop::App& app, const Core& core, const std::string& id,
                                               const std::string& credit_id);

}  // namespace app
