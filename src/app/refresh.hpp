#pragma once

#include "app/core.hpp"
#include "desktop/app.hpp"
#include "model/records.hpp"
#include "runtime/stop_token.hpp"
#include "support/time.hpp"

#include <string_view>

namespace app {

// The stored status for a failed refresh whose own words (a failure text
// without what it quotes from a provider's answer) are these.
model::ConnectionStatus classify_failure(std::string_view own_words, const model::ProviderConnection& connection);

// Reads one connection's quota and stores the outcome, under the refresh lock.
// Never publishes; a failure is stored, not returned. A row of a provider
// this version does not know is left alone, with no request made; when the
// row is gone by the end, the connection's credentials file goes too.
void refresh_one(desktop::App& app, const Core& core, const model::ProviderConnection& connection, bool force);

// Refreshes every enabled connection in dashboard order, then publishes once.
Result<model::DashboardState> refresh_all_internal(desktop::App& app, const Core& core, bool force);

// One pass of the Quota Optimizer's tick: refreshes, in dashboard order, each
// connection whose optimizer wants a fresh reading at `now`, then publishes
// once when any was refreshed. Returns whether any was.
bool auto_ping_tick(desktop::App& app, const Core& core, support::Timestamp now);

// The two background drivers; each runs until stop is requested.
void refresh_loop(desktop::App& app, const Core& core, const runtime::StopToken& stop);
void tick_loop(desktop::App& app, const Core& core, const runtime::StopToken& stop);

}  // namespace app
