#pragma once

#include "desktop/login_item.hpp"
#include "support/result.hpp"
#include "telemetry/telemetry.hpp"

// Starting the app at login: the state lives only in the desktop's login item.
namespace shell {

// The body of launch_at_login_enabled.
Result<bool> launch_at_login_enabled(desktop::LoginItem& item);

// The body of set_launch_at_login: changes the item, reports the change, and
// answers the state the item reports afterwards (not the one asked for).
Result<bool> set_launch_at_login(desktop::LoginItem& item, const telemetry::Telemetry& telemetry, bool enabled);

}  // namespace shell
