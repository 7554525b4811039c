#pragma once

#include "app/core.hpp"
#include "desktop/app.hpp"

#include <string>

// Bodies of the page's three notification commands; each may wait up to the
// notifier's limit, so they run as tasks.
namespace app {

// The test notification for a stored connection; "Unknown account" without one.
Result<void> send_test_notification(desktop::App& app, const Core& core, const std::string& id);

std::string notification_permission_state(desktop::App& app);

Result<bool> request_notification_permission(desktop::App& app);

}  // namespace app
