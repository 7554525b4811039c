#include "app/refresh.hpp"

#include "alerts/delivery.hpp"
#include "app/publish.hpp"
#include "app/removed_tokens.hpp"
#include "auto_ping/decision.hpp"
#include "auto_ping/rules.hpp"
#include "oauth/refresh_quota.hpp"
#include "runtime/sleep.hpp"
#include "support/ascii_case.hpp"
#include "telemetry/error_kind.hpp"

#include <chrono>

namespace app {

namespace {

constexpr auto refresh_interval = std::chrono::seconds(300);
constexpr auto tick_interval = std::chrono::seconds(60);

void report_failure(const Core& core, const model::ProviderConnection& connection, model::ConnectionStatus status,
                    std::string_view error) {
    json::Value properties = json::Value::object();
    properties["provider"] = std::string(model::to_text(connection.provider));
    properties["status"] = std::string(model::to_text(status));
    properties["error_kind"] = std::string(telemetry::telemetry_error_kind(error));
    core.telemetry.capture("quota_refresh_failed", properties);
}

void read_and_store(desktop::App& app, const Core& core, const model::ProviderConnection& connection, bool force) {
    auto reading = oauth::refresh_quota(core.provider, core.data_dir, connection, force);
    if (!reading) {
        const oauth::Failure& failure = reading.error();
        // A provider's answer may say "login" or "expired" about anything.
        const auto status = classify_failure(failure.own_words(), connection);
        report_failure(core, connection, status, failure.text);
        (void)core.database.save_failure(connection.id, status, failure.text);
        return;
    }
    (void)core.database.save_reading(connection.id, *reading);
    // Both see the connection as it was before this reading; alerts may wait
    // for the desktop, so the optimizer takes the time again.
    alerts::after_reading(core.database, app.notifier(), connection, *reading, support::now());
    auto_ping::after_reading(core.database, core.provider, core.data_dir, connection, *reading, support::now());
}

}  // namespace

model::ConnectionStatus classify_failure(std::string_view own_words, const model::ProviderConnection& connection) {
    // Our own English words: ASCII folding, whatever locale GTK set.
    const std::string text = support::ascii_lower(own_words);
    if (text.find("sign in") != std::string::npos || text.find("login") != std::string::npos ||
        text.find("expired") != std::string::npos)
        return model::ConnectionStatus::NeedsLogin;
    return connection.windows.empty() ? model::ConnectionStatus::Error : model::ConnectionStatus::Stale;
}

void refresh_one(desktop::App& app, const Core& core, const model::ProviderConnection& given, bool force) {
    const auto held = core.refresh_lock->lock();

    // A waiting refresh works on the row as it is now; a row gone meanwhile
    // still gets its attempt with the caller's copy.
    model::ProviderConnection connection = given;
    if (auto stored = core.database.connection_by_id(given.id); stored && *stored) connection = std::move(**stored);
    // Another version's provider: nothing to ask and nothing to store.
    if (connection.unknown_provider) return;

    read_and_store(app, core, connection, force);
    // A renewal may have saved tokens since a remove deleted the file.
    forget_tokens_if_removed(core, connection.id);
}

Result<model::DashboardState> refresh_all_internal(desktop::App& app, const Core& core, bool force) {
    auto state = core.database.dashboard_state();
    if (!state) return state;
    for (const auto& connection : state->connections)
        if (connection.enabled) refresh_one(app, core, connection, force);
    return publish_state(app, core);
}

void refresh_loop(desktop::App& app, const Core& core, const runtime::StopToken& stop) {
    do {
        (void)refresh_all_internal(app, core, /*force=*/false);
    } while (runtime::sleep_for(stop, refresh_interval));
}

bool auto_ping_tick(desktop::App& app, const Core& core, support::Timestamp now) {
    auto state = core.database.dashboard_state();
    if (!state) return false;
    bool refreshed = false;
    for (const auto& connection : state->connections) {
        if (!auto_ping::refresh_due(connection, now)) continue;
        refresh_one(app, core, connection, /*force=*/true);
        refreshed = true;
    }
    if (refreshed) (void)publish_state(app, core);
    return refreshed;
}

void tick_loop(desktop::App& app, const Core& core, const runtime::StopToken& stop) {
    do {
        (void)auto_ping_tick(app, core, support::now());
    } while (runtime::sleep_for(stop, tick_interval));
}

}  // namespace app
