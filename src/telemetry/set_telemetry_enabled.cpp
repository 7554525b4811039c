#include "telemetry/set_telemetry_enabled.hpp"

namespace telemetry {

namespace {

json::Value changed(bool enabled) {
    json::Value properties = json::Value::object();
    properties["setting"] = "telemetry_enabled";
    properties["value"] = enabled;
    return properties;
}

}  // namespace

// The command publishes the dashboard state after this returns successfully.
Result<void> set_telemetry_enabled(const Telemetry& telemetry, const db::Database& database, bool enabled) {
    if (enabled) {
        if (auto stored = database.put_setting("telemetry_enabled", "1"); !stored) return stored;
        // Built after the store, so it goes out under the new setting.
        telemetry.capture("setting_changed", changed(true));
        return {};
    }
    // The last event of this identifier: built now, before the switch and the id are gone.
    telemetry.capture("setting_changed", changed(false));
    if (auto stored = database.put_setting("telemetry_enabled", "0"); !stored) return stored;
    return database.put_setting("telemetry_id", std::nullopt);
}

}  // namespace telemetry
