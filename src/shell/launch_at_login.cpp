/*
 * Reads and switches the login item; telemetry hears of a change only after the item accepted it,
 * and the answer is then read back.
 */
#include "shell/launch_at_login.hpp"

namespace shell {

Result<bool> launch_at_login_enabled(desktop::LoginItem& item) { return item.is_enabled(); }

Result<bool> set_launch_at_login(desktop::LoginItem& item, const telemetry::Telemetry& telemetry, bool enabled) {
    if (auto changed = item.set_enabled(enabled); !changed) return fail(changed.error());
    telemetry.capture("setting_changed", {{"setting", "launch_at_login"}, {"value", enabled}});
    return item.is_enabled();
}

}  // namespace shell
