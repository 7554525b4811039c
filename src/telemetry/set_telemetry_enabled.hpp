#pragma once

#include "db/database.hpp"
#include "support/result.hpp"
#include "telemetry/telemetry.hpp"

namespace telemetry {

// Stores the switch and reports the change. Switching off reports first, while
// events are still sent, and then forgets the installation's identifier, so a
// later switch-on starts under a new one. Fails only when a store fails.
Result<void> set_telemetry_enabled(const Telemetry& telemetry, const db::Database& database, bool enabled);

}  // namespace telemetry
