/*
 * Passes the page's notification commands on to the app's notifier; the test alone needs a stored
 * connection and looks it up first.
 */
#include "app/notification_commands.hpp"

#include "alerts/delivery.hpp"

namespace app {

Result<void> send_test_notification(desktop::App& app, const Core& core, const std::string& id) {
    auto found = core.database.connection_by_id(id);
    if (!found) return fail(found.error());
    // The lookup worked but no row has this id.
    if (!*found) return fail("Unknown account");
    return alerts::send_test(core.database, app.notifier(), **found);
}

std::string notification_permission_state(desktop::App& app) { return app.notifier().permission_state(); }

Result<bool> request_notification_permission(desktop::App& app) { return app.notifier().request_permission(); }

}  // namespace app
