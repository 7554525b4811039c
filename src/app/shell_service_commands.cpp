/*
 * Turns commands from the page into calls on the desktop shell and the updater, and their results
 * into JSON or a failure with the same error text. The updater adapters look up the settings and
 * pending update that setup registers with the app, and share them, so what one command fetches a
 * later one can download and install. Arguments are read before that lookup, so a malformed call
 * fails without touching the pending update.
 */
#include "app/shell_service_commands.hpp"

#include "app/publish.hpp"
#include "app/update_commands.hpp"
#include "desktop/channel.hpp"
#include "model/json_forms.hpp"
#include "model/readers.hpp"
#include "shell/external_links.hpp"
#include "shell/launch_at_login.hpp"

namespace app {

namespace {

// Setup registers the Core before the updater's settings and pending update, so a lookup of those
// two can come back empty while setup is still running.
constexpr const char* still_starting = "The app is still starting.";

Result<std::string> read_channel(const json::Value& value) {
    auto id = desktop::channel_id(value);
    if (!id) return fail("expected a channel");
    return *id;
}

// A stored false is a successful answer and reaches the page as false; only a failed Result takes
// the error path.
Result<json::Ordered> flag_or(const Result<bool>& flag) {
    if (!flag) return fail(flag.error());
    return json::Ordered(*flag);
}

}  // namespace

Result<json::Ordered> launch_at_login_enabled_command(const CommandContext& c) {
    return flag_or(shell::launch_at_login_enabled(c.app.login_item()));
}

Result<json::Ordered> set_launch_at_login_command(const CommandContext& c) {
    auto enabled = c.args.flag("enabled");
    if (!enabled) return fail(enabled.error());
    // The answer is the flag this call returns, not an echo of the argument.
    return flag_or(shell::set_launch_at_login(c.app.login_item(), c.core.telemetry, *enabled));
}

Result<json::Ordered> open_external_url_command(const CommandContext& c) {
    auto url = c.args.text("url");
    if (!url) return fail(url.error());
    return nothing_or(shell::open_external_url(c.app.opener(), *url, shell::link_hosts(c.core.provider.endpoints)));
}

Result<json::Ordered> fetch_update_command(const CommandContext& c) {
    const auto settings = c.app.state<updater::Settings>();
    const auto pending = c.app.state<updater::PendingUpdate>();
    if (!settings || !pending) return fail(still_starting);
    auto found = fetch_update(c.core.database, *settings, *pending);
    if (!found) return fail(found.error());
    // A successful check with nothing to offer, or one whose answer was dropped, becomes JSON null
    // rather than an error.
    if (!*found) return json::Ordered(nullptr);
    return updater::update_info_json(**found);
}

Result<json::Ordered> download_update_command(const CommandContext& c) {
    auto channel = c.args.record("onEvent", read_channel);
    if (!channel) return fail(channel.error());
    const auto settings = c.app.state<updater::Settings>();
    const auto pending = c.app.state<updater::PendingUpdate>();
    if (!settings || !pending) return fail(still_starting);
    // The sink borrows the channel and the context by reference, so it must not be called after
    // this function returns.
    return nothing_or(download_update(*settings, *pending, [&](const updater::DownloadEvent& event) {
        desktop::post_to_channel(c.app, *channel, updater::to_json(event));
    }));
}

Result<json::Ordered> install_update_command(const CommandContext& c) {
    const auto settings = c.app.state<updater::Settings>();
    const auto pending = c.app.state<updater::PendingUpdate>();
    if (!settings || !pending) return fail(still_starting);
    return nothing_or(install_update(*settings, *pending));
}

Result<json::Ordered> set_update_channel_command(const CommandContext& c) {
    auto channel = c.args.record("channel", model::read_update_channel);
    if (!channel) return fail(channel.error());
    const auto pending = c.app.state<updater::PendingUpdate>();
    if (!pending) return fail(still_starting);
    auto state = set_update_channel(c.app, c.core, *pending, *channel);
    if (!state) return fail(state.error());
    return model::to_json(*state);
}

}  // namespace app
