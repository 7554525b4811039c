#pragma once

#include "app/core.hpp"
#include "desktop/app.hpp"
#include "model/records.hpp"
#include "runtime/stop_token.hpp"

#include <string_view>

namespace app {

// The stored status for a failed refresh with this text.
model::ConnectionStatus classify_failure(std::string_view error, const model::ProviderConnection& connection);

// Reads one connection's quota and stores the outcome, under the refresh lock.
// Never publishes; a failure is stored, not returned.
void refresh_one(desktop::App& app, const Core& core, const model::ProviderConnection& connection, bool force);

// Refreshes every enabled connection in dashboard order, then publishes once.
Result<model::DashboardState> refresh_all_internal(desktop::App& app, const Core& core, bool force);

// The two background drivers; each runs until stop is requested.
void refresh_loop(desktop::App& app, const Core& core, const runtime::StopToken& stop);
void tick_loop(desktop::App& app, const Core& core, const runtime::StopToken& stop);

}  // namespace app
