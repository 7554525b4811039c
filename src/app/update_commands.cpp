/*
 * Carries an update from the feed to the executable through one shared slot, the pending update. A
 * fetch fills it with an update without a package, a download takes that update and puts it back
 * with verified bytes, and an install takes both. Marks tie a slow fetch or download to the moment
 * it began, so its late result cannot overwrite a channel change.
 */
#include "app/update_commands.hpp"

#include "app/publish.hpp"
#include "updater/feed.hpp"
#include "updater/install.hpp"

#include <string>

namespace app {

using updater::PendingUpdate;
using updater::Settings;
using updater::Update;

Result<std::optional<Update>> fetch_update(const db::Database& database, const Settings& settings,
                                           PendingUpdate& pending) {
    // Marked before the channel is read: a change after this point drops the answer.
    const auto since = pending.mark();
    auto stored = database.settings();
    if (!stored) return fail(stored.error());
    auto found = updater::check_for_update(settings, stored->update_channel);
    if (!found) return fail(found.error());
    // An empty answer is stored too, so a feed with nothing to offer clears an update found
    // earlier.
    if (!pending.replace_since(since, updater::Pending{*found, std::nullopt})) return std::optional<Update>{};
    return found;
}

Result<void> download_update(const Settings& settings, PendingUpdate& pending, const updater::EventSink& events) {
    auto taken = pending.take_update();
    if (!taken.update) return fail("There is no update to download.");
    const Update& update = *taken.update;
    auto package = updater::download_package(settings, update, events);
    // A package that fails its checks is neither kept nor installed.
    Result<void> outcome = package ? updater::verify_package(settings, update, *package) : fail(package.error());
    std::optional<std::string> verified;
    // The bytes are moved only after verification has read them; after a failure the update goes
    // back alone and can be downloaded again without another fetch.
    if (outcome) verified = std::move(*package);
    (void)pending.replace_since(taken.mark, updater::Pending{update, std::move(verified)});
    return outcome;
}

Result<void> install_update(const Settings& settings, PendingUpdate& pending) {
    auto taken = pending.take();
    // Taking comes before this check, so installing before downloading also drops the fetched
    // update, and a new fetch is needed.
    if (!taken.update || !taken.package) return fail("There is no downloaded update to install.");
    return updater::install_executable(*taken.package, settings.executable);
}

Result<model::DashboardState> set_update_channel(desktop::App& app, const Core& core, PendingUpdate& pending,
                                                 model::UpdateChannel channel) {
    const std::string text(model::to_text(channel));
    if (auto stored = core.database.put_setting("update_channel", text); !stored) return fail(stored.error());
    core.telemetry.capture("setting_changed", {{"setting", "update_channel"}, {"value", text}});
    // Cleared after the store: the other way round, a fetch starting in between could mark, read
    // the old channel and have its answer kept.
    pending.clear();
    return publish_state(app, core);
}

}  // namespace app
