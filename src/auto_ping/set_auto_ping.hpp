#pragma once

#include "db/database.hpp"
#include "support/result.hpp"

#include <string>

namespace auto_ping {

// Switches the optimizer of a connection; switching on is for Claude and
// Codex only, switching off for any. The caller publishes.
Result<void> set_auto_ping(const db::Database& database, const std::string& connection_id, bool enabled);

}  // namespace auto_ping
