#include "app/setup.hpp"

#include "app/core.hpp"
#include "app/instance_lock.hpp"
#include "app/refresh.hpp"
#include "app/removed_tokens.hpp"
#include "credentials/files.hpp"
#include "desktop/running_executable.hpp"
#include "messages/messages.hpp"
#include "shell/tray.hpp"
#include "shell/windows.hpp"
#include "support/private_folder.hpp"
#include "telemetry/panic_hook.hpp"
#include "updater/install.hpp"
#include "updater/pending_update.hpp"
#include "updater/settings.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace app {

namespace {

constexpr auto telemetry_timeout = std::chrono::seconds(5);

json::Value app_opened_properties(const std::vector<model::ProviderConnection>& connections,
                                  const model::AppSettings& settings) {
    std::set<std::string> providers;
    for (const auto& c : connections) providers.insert(std::string(model::stored_provider_key(c)));
    json::Value properties = json::Value::object();
    properties["connections"] = connections.size();
    properties["providers"] = json::Value(providers);
    properties["update_channel"] = std::string(model::to_text(settings.update_channel));
    properties["show_menu_bar_item"] = settings.show_menu_bar_item;
    return properties;
}

}  // namespace

std::string setup_failure_message(std::string_view failure) {
    return "Failed to setup app: error encountered during setup hook: " + std::string(failure);
}

SetupFailureNotice setup_failure_notice(const SetupFailure& failure) {
    SetupFailureNotice notice{std::string(build_settings::product_name) + " could not start", failure.text};
    if (!failure.at_fault.empty())
        notice.details += (failure.at_fault_is_folder ? "\n\nFolder: " : "\n\nFile: ") + failure.at_fault.string();
    return notice;
}

void install_handlers(desktop::App& app) {
    // Closing the main window only hides it; the app lives on in the tray.
    // The popover is never closed either: the next click on the item shows it.
    app.on_close_requested([](desktop::Window& window) {
        if (window.label() != shell::main_window && window.label() != shell::popover_window) return false;
        (void)window.hide();
        return true;
    });
    app.on_reopen([&app](bool any_visible) {
        if (!any_visible) (void)shell::show_main_window(app);
    });
}

std::expected<void, SetupFailure> run_setup(desktop::App& app, const SetupOptions& options) {
    const auto failed = [](std::string text) { return std::unexpected(SetupFailure{std::move(text), {}, false}); };
    install_handlers(app);
    auto data_dir = app.app_data_dir();
    if (!data_dir) return failed(data_dir.error());
    // Owner-only whatever the umask; it holds the labels, e-mails and tokens.
    if (auto made = support::make_private_folder(*data_dir); !made)
        return std::unexpected(SetupFailure{made.error(), *data_dir, true});
    // Held until the process ends; a second instance, from any session, stops here having touched nothing.
    auto instance = InstanceLock::take(*data_dir);
    if (!instance) return std::unexpected(std::move(instance.error()));
    app.manage(std::move(*instance));
    // Before any task can save: what a killed save left holds tokens. The
    // lock keeps every other instance out, so no other process is saving
    // now. A file that cannot go is tried again at the next start.
    (void)credentials::remove_unfinished_saves(*data_dir);
    const auto database_file = *data_dir / database_file_name;
    auto database = db::Database::open(database_file);
    if (!database) {
        // The folder when it could not be made, else the file itself; either is left as it is.
        std::error_code error;
        const bool folder = !std::filesystem::is_directory(*data_dir, error);
        return std::unexpected(SetupFailure{database.error(), folder ? *data_dir : database_file, folder});
    }

    // Like the clients the providers' own tools use, both follow redirects;
    // curl drops Authorization and Cookie when one leads to another host.
    auto provider_client = net::HttpClient::create({.total_timeout = options.provider_timeout, .max_redirects = 10});
    if (!provider_client) return failed(provider_client.error());

    auto telemetry_client = net::HttpClient::create({.total_timeout = telemetry_timeout, .max_redirects = 10});
    if (!telemetry_client) telemetry_client = net::HttpClient::create({});
    if (!telemetry_client) return failed(telemetry_client.error());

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
    const auto executable = options.update_executable.value_or(desktop::running_executable());
    // What a killed install left beside the program; no install runs before
    // the first command. A file that cannot go is tried again at the next start.
    (void)updater::remove_unfinished_installs(executable);
    app.manage(std::make_shared<updater::Settings>(updater::Settings{
        options.endpoints.updates, options.update_public_key, options.version, executable, "linux",
        updater::build_arch()}));
    app.manage(std::make_shared<updater::PendingUpdate>());

    if (options.build_shell) {
        // The crash report is in place by now: a shell that cannot be built
        // is reported like any crash before the process ends.
        const auto crashed = [&](const std::string& failure) {
            if (options.install_crash_report) telemetry::report_crash(core->telemetry, setup_failure_message(failure));
            return failed(failure);
        };
        if (auto built = shell::build_windows(app); !built) return crashed(built.error());
        shell::bring_to_front(app);
        // The menu returns at once; the pass waits its turn at the refresh lock.
        const auto refresh_all = [&app] {
            if (auto running = app.state<Core>())
                (void)running->runtime.spawn([&app, running](const runtime::StopToken&) {
                    (void)refresh_all_internal(app, *running, /*force=*/true);
                });
        };
        if (auto built = shell::build_tray(app, messages::current_language(core->database), refresh_all); !built)
            return crashed(built.error());
    }

    const auto settings = core->database.settings().value_or(model::AppSettings{});
    if (options.build_shell) shell::apply_tray_visibility(app, settings.show_menu_bar_item);
    auto state = core->database.dashboard_state();
    const auto connections = state ? std::move(state->connections) : std::vector<model::ProviderConnection>{};
    // Before any command or task can save; a store that cannot be read deletes nothing.
    if (state) remove_tokens_without_row(*core, connections);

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
