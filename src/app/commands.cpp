/*
 * Answers the page's calls by name. dispatch looks the name up in a constant table, then runs the
 * body at once on the main thread or hands it to a runtime task, and the body's result goes to the
 * caller's responder. A body gets the app, the shared Core and a decoder over the JSON arguments,
 * calls an operation and turns the outcome into JSON. Many bodies answer with the whole dashboard
 * state, others with null or a smaller value. A body that stores a change itself publishes
 * afterwards, because publishing reads the database again.
 */
#include "app/commands.hpp"

#include "app/connection_commands.hpp"
#include "app/login_commands.hpp"
#include "app/notification_commands.hpp"
#include "app/publish.hpp"
#include "app/refresh.hpp"
#include "app/shell_service_commands.hpp"
#include "auto_ping/set_auto_ping.hpp"
#include "codex_resets/feed.hpp"
#include "model/json_forms.hpp"
#include "model/readers.hpp"
#include "shell/set_language.hpp"
#include "shell/tray.hpp"
#include "shell/windows.hpp"
#include "telemetry/set_telemetry_enabled.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <tuple>

namespace app {

namespace {

Result<json::Ordered> state_json(const Result<model::DashboardState>& state) {
    if (!state) return fail(state.error());
    return model::to_json(*state);
}

// The body of a command that runs `operation` on its decoded arguments and
// answers with the state it gives.
template <class Operation, class... T>
Result<json::Ordered> state_after(const CommandContext& c, Operation operation, Result<T>... args) {
    // The readers have already run at the call site, in an order C++ leaves open; the order of the
    // parameters here is fixed. The operation is not reached unless all of them decoded.
    auto decoded = decode(std::move(args)...);
    if (!decoded) return fail(decoded.error());
    // The decoded values follow app and core in the order the readers were listed, so that order
    // must match the operation's parameters: for a rename this calls rename_connection(c.app,
    // c.core, id, label).
    return state_json(std::apply([&](const auto&... values) { return operation(c.app, c.core, values...); }, *decoded));
}

// Reads without publishing: no event is emitted and the tray stays as it is.
Result<json::Ordered> get_dashboard_state(const CommandContext& c) {
    return state_json(c.core.database.dashboard_state());
}

Result<json::Ordered> refresh_all(const CommandContext& c) {
    return state_json(refresh_all_internal(c.app, c.core, /*force=*/true));
}

Result<json::Ordered> refresh_connection_command(const CommandContext& c) {
    return state_after(c, refresh_connection, c.args.text("connectionId"));
}

// An id without a row is not turned away: remove_connection still runs the delete and, if that
// succeeds, reports the provider as null and publishes.
Result<json::Ordered> remove_connection_command(const CommandContext& c) {
    return state_after(c, remove_connection, c.args.text("connectionId"));
}

// A missing label is a valid argument and travels as nullopt down to set_custom_label.
Result<json::Ordered> rename_connection_command(const CommandContext& c) {
    return state_after(c, rename_connection, c.args.text("connectionId"), c.args.optional_text("label"));
}

Result<json::Ordered> set_connection_enabled_command(const CommandContext& c) {
    return state_after(c, set_connection_enabled, c.args.text("connectionId"), c.args.flag("enabled"));
}

// tray_window passes over hidden windows, so the publish after this store can also change the
// tray's title and icon.
Result<json::Ordered> set_hidden_windows_command(const CommandContext& c) {
    return state_after(c, set_hidden_windows, c.args.text("connectionId"), c.args.texts("windowKeys"));
}

Result<json::Ordered> use_reset_credit_command(const CommandContext& c) {
    return state_after(c, use_reset_credit, c.args.text("connectionId"), c.args.text("creditId"));
}

// Answers with the sign-in's start, not the state, since no connection is stored yet. The session
// id in it is what finish_login and cancel_login expect.
Result<json::Ordered> start_login_command(const CommandContext& c) {
    auto provider = c.args.text("provider");
    if (!provider) return fail(provider.error());
    auto started = start_login(c.app, c.core, *provider);
    if (!started) return fail(started.error());
    return oauth::to_json(*started);
}

Result<json::Ordered> finish_login_command(const CommandContext& c) {
    return state_after(c, finish_login, c.args.text("sessionId"), c.args.optional_text("code"));
}

// The one failure possible here is a sessionId that does not decode; cancel_login itself reports
// nothing, so null follows.
Result<json::Ordered> cancel_login_command(const CommandContext& c) {
    auto session = c.args.text("sessionId");
    if (!session) return fail(session.error());
    cancel_login(c.app, c.core, *session);
    return json::Ordered(nullptr);
}

Result<json::Ordered> set_telemetry_enabled_command(const CommandContext& c) {
    auto enabled = c.args.flag("enabled");
    if (!enabled) return fail(enabled.error());
    // A failed store returns before the publish, so the page is not sent a state for a change that
    // did not happen.
    if (auto stored = telemetry::set_telemetry_enabled(c.core.telemetry, c.core.database, *enabled); !stored)
        return fail(stored.error());
    return state_json(publish_state(c.app, c.core));
}

Result<json::Ordered> set_tray_summary_command(const CommandContext& c) {
    // Two levels of empty: a failed result is a bad argument, while a good result holding nullopt
    // is stored and removes the pin, after which tray_window picks by use.
    auto summary = c.args.optional_record("summary", model::read_tray_summary);
    if (!summary) return fail(summary.error());
    if (auto stored = c.core.database.set_tray_summary(*summary); !stored) return fail(stored.error());
    // Records whether a summary was given, not which connection or window it names.
    c.core.telemetry.capture("setting_changed", {{"setting", "tray_summary"}, {"custom", summary->has_value()}});
    return state_json(publish_state(c.app, c.core));
}

Result<json::Ordered> set_menu_bar_item_visible_command(const CommandContext& c) {
    auto visible = c.args.flag("visible");
    if (!visible) return fail(visible.error());
    // Settings are kept as text, so the flag becomes "1" or "0". Storing comes first: if it fails,
    // the tray icon keeps its present visibility and still agrees with the stored value.
    if (auto stored = c.core.database.put_setting("show_menu_bar_item", *visible ? "1" : "0"); !stored)
        return fail(stored.error());
    c.core.telemetry.capture("setting_changed", {{"setting", "show_menu_bar_item"}, {"value", *visible}});
    shell::apply_tray_visibility(c.app, *visible);
    return state_json(publish_state(c.app, c.core));
}

Result<json::Ordered> set_language_command(const CommandContext& c) {
    auto locale = c.args.text("locale");
    if (!locale) return fail(locale.error());
    // set_language gets the database and the telemetry itself, so nothing is stored, captured or
    // published here.
    if (auto set = shell::set_language(c.app, c.core.database, c.core.telemetry, *locale); !set)
        return fail(set.error());
    return json::Ordered(nullptr);
}

Result<json::Ordered> hide_popover_command(const CommandContext& c) { return nothing_or(shell::hide_popover(c.app)); }

Result<json::Ordered> open_main_window_command(const CommandContext& c) {
    return nothing_or(shell::show_main_window(c.app));
}

Result<json::Ordered> set_connection_alerts_command(const CommandContext& c) {
    // state_after does not fit, because the database call below gives no state; the body decodes,
    // stores and publishes in separate steps.
    auto args = decode(c.args.text("connectionId"), c.args.record("alerts", model::read_connection_alerts));
    if (!args) return fail(args.error());
    const auto& [id, alerts] = *args;
    if (auto stored = c.core.database.set_connection_alerts(id, alerts); !stored) return fail(stored.error());
    return state_json(publish_state(c.app, c.core));
}

Result<json::Ordered> set_auto_ping_command(const CommandContext& c) {
    auto args = decode(c.args.text("connectionId"), c.args.flag("enabled"));
    if (!args) return fail(args.error());
    const auto& [id, enabled] = *args;
    // Gets the database but not the app, so publishing is left to this body.
    if (auto stored = auto_ping::set_auto_ping(c.core.database, id, enabled); !stored) return fail(stored.error());
    return state_json(publish_state(c.app, c.core));
}

Result<json::Ordered> get_codex_resets_status_command(const CommandContext& c) {
    // The cache comes from Core, where copies share one pointer, so calls from different tasks see
    // the same last answer.
    auto status = codex_resets::get_codex_resets_status(*c.core.codex_resets, c.core.provider.endpoints.codex_resets,
                                                        c.core.provider.http);
    if (!status) return fail(status.error());
    return codex_resets::to_json(*status);
}

Result<json::Ordered> send_test_notification_command(const CommandContext& c) {
    auto id = c.args.text("connectionId");
    if (!id) return fail(id.error());
    return nothing_or(send_test_notification(c.app, c.core, *id));
}

// The notifier gives plain text with no failure to pass on, so the answer is built directly.
Result<json::Ordered> notification_permission_state_command(const CommandContext& c) {
    return json::Ordered(notification_permission_state(c.app));
}

Result<json::Ordered> request_notification_permission_command(const CommandContext& c) {
    auto allowed = request_notification_permission(c.app);
    // A failure means the question could not be put; a refusal is a successful answer of false.
    if (!allowed) return fail(allowed.error());
    return json::Ordered(*allowed);
}

// Runs::Main bodies hold up the main thread until they return, so anything that waits for the
// network, a browser or the notifier belongs on a task. finish_login in particular must stay one:
// it waits for the sign-in while a second finish_login with a pasted code, or a cancel_login, has
// to get through.
constexpr Command table[] = {
    {"get_dashboard_state", Runs::Main, get_dashboard_state},
    {"refresh_all", Runs::Task, refresh_all},
    {"refresh_connection", Runs::Task, refresh_connection_command},
    {"remove_connection", Runs::Main, remove_connection_command},
    {"rename_connection", Runs::Main, rename_connection_command},
    {"set_connection_enabled", Runs::Main, set_connection_enabled_command},
    {"set_hidden_windows", Runs::Main, set_hidden_windows_command},
    {"use_reset_credit", Runs::Task, use_reset_credit_command},
    {"set_tray_summary", Runs::Main, set_tray_summary_command},
    {"set_menu_bar_item_visible", Runs::Main, set_menu_bar_item_visible_command},
    {"set_language", Runs::Main, set_language_command},
    {"set_telemetry_enabled", Runs::Main, set_telemetry_enabled_command},
    {"hide_popover", Runs::Main, hide_popover_command},
    {"open_main_window", Runs::Main, open_main_window_command},
    {"set_connection_alerts", Runs::Main, set_connection_alerts_command},
    {"set_auto_ping", Runs::Main, set_auto_ping_command},
    {"get_codex_resets_status", Runs::Task, get_codex_resets_status_command},
    {"send_test_notification", Runs::Task, send_test_notification_command},
    {"notification_permission_state", Runs::Task, notification_permission_state_command},
    {"request_notification_permission", Runs::Task, request_notification_permission_command},
    {"launch_at_login_enabled", Runs::Main, launch_at_login_enabled_command},
    {"set_launch_at_login", Runs::Main, set_launch_at_login_command},
    {"set_update_channel", Runs::Main, set_update_channel_command},
    {"open_external_url", Runs::Main, open_external_url_command},
    {"fetch_update", Runs::Task, fetch_update_command},
    {"download_update", Runs::Task, download_update_command},
    {"install_update", Runs::Main, install_update_command},
    {"start_login", Runs::Task, start_login_command},
    {"finish_login", Runs::Task, finish_login_command},
    {"cancel_login", Runs::Main, cancel_login_command},
};

// The context holds references to the decoder on this stack frame and to the caller's args, so a
// body must not keep it after returning. The answer is sent from whichever thread runs the body.
void run(desktop::App& app, const Core& core, const Command& command, const json::Value& args,
         const Responder& respond) {
    const CommandArgs decoder(command.name, args);
    respond(command.body(CommandContext{app, core, decoder}));
}

}  // namespace

Result<json::Ordered> nothing_or(const Result<void>& done) {
    if (!done) return fail(done.error());
    return json::Ordered(nullptr);
}

// The table has static storage, so the span stays valid for the whole run of the program.
std::span<const Command> command_table() { return table; }

// Compares names exactly, case included, and the first match wins. The pointer leads into the
// static table, which lets a task keep it; null means no such command.
const Command* find_command(std::string_view name) {
    for (const auto& command : table)
        if (command.name == name) return &command;
    return nullptr;
}

void dispatch(desktop::App& app, const std::string& name, json::Value args, Responder respond) {
    const Command* command = find_command(name);
    // The name is checked before the state, so an unknown command gets this message even during
    // startup.
    if (!command) return respond(fail(fmt::format("Command {} not found", name)));
    const auto core = app.state<Core>();
    if (!core) return respond(fail("The app is still starting."));
    // Runs to its end before dispatch returns, so passing args and respond by reference is enough.
    if (command->runs == Runs::Main) return run(app, *core, *command, args, respond);

    // The task owns copies of everything it needs; the page waits for its answer.
    auto shared_args = std::make_shared<json::Value>(std::move(args));
    // app is held by reference and must outlive the task; core is held by value, which keeps the
    // state reachable while the body runs. Copying the lambda copies the pointer to the arguments,
    // not the JSON.
    auto spawned = core->runtime.spawn([&app, core, command, shared_args, respond](const runtime::StopToken&) {
        run(app, *core, *command, *shared_args, respond);
    });
    // respond was copied into the task, not moved, so it can still be called here. This is the
    // call's one answer when no task was started.
    if (!spawned) respond(fail(spawned.error()));
}

}  // namespace app
