#include "app/setup.hpp"

#include "app/core.hpp"
#include "app/refresh.hpp"
#include "shell/messages.hpp"
#include "shell/tray.hpp"
#include "shell/windows.hpp"
#include "telemetry/panic_hook.hpp"

#include <algorithm>
#include <chrono>
#include <set>

namespace app {

namespace {

constexpr auto telemetry_timeout = std::chrono::seconds(5);

json::Value app_opened_properties(const std::vector<model::ProviderConnection>& connections,
                                  const model::AppSettings& settings) {
    std::set<std::string> providers;
    for (const auto& c : connections) providers.insert(std::string(model::to_text(c.provider)));
    json::Value properties = json::Value::object();
    properties["connections"] = connections.size();
    properties["providers"] = json::Value(providers);
    properties["update_channel"] = std::string(model::to_text(settings.update_channel));
    properties["show_menu_bar_item"] = settings.show_menu_bar_item;
    return properties;
}

}  // namespace

void install_handlers(desktop::App& app) {
    // Closing the main window only hides it; the app lives on in the tray.
    app.on_close_requested([&app](desktop::Window& window) {
        if (window.label() != shell::main_window) return false;
        (void)window.hide();
        return true;
    });
    app.on_reopen([&app](bool any_visible) {
        if (!any_visible) (void)shell::show_main_window(app);
    });
}

Result<void> run_setup(desktop::App& app, const SetupOptions& options) {
    install_handlers(app);
    auto data_dir = app.app_data_dir();
    if (!data_dir) return fail(data_dir.error());
    auto database = db::Database::open(*data_dir / database_file_name);
    if (!database) return fail(database.error());

    // Like the clients the providers' own tools use, both follow redirects;
    // curl drops Authorization and Cookie when one leads to another host.
    auto provider_client = net::HttpClient::create({.total_timeout = options.provider_timeout, .max_redirects = 10});
    if (!provider_client) return fail(provider_client.error());

    auto telemetry_client = net::HttpClient::create({.total_timeout = telemetry_timeout, .max_redirects = 10});
    if (!telemetry_client) telemetry_client = net::HttpClient::create({});
    if (!telemetry_client) return fail(telemetry_client.error());

    const runtime::Runtime runtime;
    // The sender keeps a handle of its own; a handle is only the file's path.
    telemetry::Telemetry telemetry(*database, options.version, *telemetry_client,
                                   options.endpoints.telemetry, runtime, options.telemetry_key);
    if (options.install_crash_report) telemetry::install_panic_hook(telemetry);

    const auto previous_version = database->record_run_version(options.version).value_or(std::nullopt);

    auto core = std::make_shared<Core>(Core{*database, *data_dir, telemetry,
                                            oauth::ProviderApi{*provider_client, options.endpoints},
                                            std::make_shared<runtime::Mutex>(), runtime});
    core->login_waits = options.login_waits;
    app.manage(core);

    if (options.build_shell) {
        if (auto built = shell::build_windows(app); !built) return built;
        if (auto built = shell::build_tray(app, messages::current_language(core->database)); !built) return built;
    }

    const auto settings = core->database.settings().value_or(model::AppSettings{});
    if (options.build_shell) shell::apply_tray_visibility(app, settings.show_menu_bar_item);
    auto state = core->database.dashboard_state();
    const auto connections = state ? std::move(state->connections) : std::vector<model::ProviderConnection>{};

    core->telemetry.capture("app_opened", app_opened_properties(connections, settings));
    if (previous_version) {
        json::Value properties = json::Value::object();
        properties["previous_version"] = *previous_version;
        core->telemetry.capture("app_updated", properties);
    }

    if (options.start_loops) {
        (void)core->runtime.spawn([&app, core](const runtime::StopToken& stop) { refresh_loop(app, *core, stop); });
        (void)core->runtime.spawn([&app, core](const runtime::StopToken& stop) { tick_loop(app, *core, stop); });
    }
    return {};
}

}  // namespace app
