#include "shell/set_language.hpp"

#include "messages/messages.hpp"
#include "shell/tray.hpp"

namespace shell {

Result<void> set_language(desktop::App& app, const db::Database& database, const telemetry::Telemetry& telemetry,
                          const std::string& locale) {
    if (!messages::is_supported(locale)) return fail("This language is not supported.");
    if (auto stored = database.put_setting("language", locale); !stored) return stored;

    json::Value properties = json::Value::object();
    properties["setting"] = "language";
    properties["value"] = locale;
    telemetry.capture("setting_changed", properties);

    auto tray = app.tray(tray_id);
    if (!tray) return {};
    // The setting stays stored when the tray refuses a change.
    if (auto relabelled = tray->set_menu(tray_menu(locale)); !relabelled) return relabelled;
    return tray->set_tooltip(messages::t(locale, "Tray.Tooltip"));
}

}  // namespace shell
