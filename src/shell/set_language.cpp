/*
 * Checks the locale, stores it, reports the change and relabels the tray, in that order, so an
 * unsupported locale or a failed write ends the call before telemetry or the tray is touched.
 */
#include "shell/set_language.hpp"

#include "shell/messages.hpp"

#include <vector>

namespace messages {

Result<void> set_language(desktop::App& app, const db::Database& database, const telemetry::Telemetry& telemetry,
                          const std::string& locale) {
    if (!is_supported(locale)) return fail("This language is not supported.");
    if (auto stored = database.put_setting("language", locale); !stored) return stored;

    json::Value properties = json::Value::object();
    properties["setting"] = "language";
    properties["value"] = locale;
    telemetry.capture("setting_changed", properties);

    auto tray = app.tray("main-tray");
    // No tray item counts as success, since the language is already stored.
    if (!tray) return {};
    // The ids must stay those that on_menu in tray.cpp compares with; only the texts follow the
    // locale.
    const std::vector<desktop::MenuEntry> menu{
        {"popover", t(locale, "Tray.ShowQuotas")},
        {"open", t(locale, "Tray.Open")},
        {"refresh", t(locale, "Tray.RefreshAll")},
        {"quit", t(locale, "Tray.Quit")},
    };
    // The setting stays stored when the tray refuses a change.
    if (auto relabelled = tray->set_menu(menu); !relabelled) return relabelled;
    return tray->set_tooltip(t(locale, "Tray.Tooltip"));
}

}  // namespace messages
