#pragma once

#include "app/core.hpp"
#include "desktop/app.hpp"
#include "model/records.hpp"
#include "oauth/login_start.hpp"

#include <optional>
#include <string>

// Bodies of the sign-in commands.
namespace app {

// Prepares the provider's sign-in, opens its page and registers it, which
// ends every other sign-in. An earlier sign-in of the same provider holding a
// fixed port is ended before the new one binds.
Result<oauth::LoginStart> start_login(desktop::App& app, const Core& core, const std::string& provider);

// Waits for the sign-in's result, stores the connection and its credentials,
// refreshes it once and publishes. A second call with a pasted code for a
// browser sign-in that is already waiting hands the code to that wait and
// answers with the same outcome.
Result<model::DashboardState> finish_login(desktop::App& app, const Core& core, const std::string& session_id,
                                           const std::optional<std::string>& code);

// Ends that sign-in; never fails.
void cancel_login(desktop::App& app, const Core& core, const std::string& session_id);

}  // namespace app
