#include "app/connection_commands.hpp"

#include "app/publish.hpp"
#include "app/refresh.hpp"
#include "app/removed_tokens.hpp"
#include "credentials/files.hpp"
#include "oauth/codex/reset_credits.hpp"
#include "oauth/credentials_for_request.hpp"

#include <algorithm>

namespace app {

namespace {

constexpr const char* no_such_connection = "The connection does not exist.";

template <class Store>
Result<model::DashboardState> store_then_publish(desktop::App& app, const Core& core, Store store) {
    if (auto stored = store(); !stored) return fail(stored.error());
    return publish_state(app, core);
}

}  // namespace

Result<model::DashboardState> remove_connection(desktop::App& app, const Core& core, const std::string& id) {
    auto found = core.database.connection_by_id(id);
    if (!found) return fail(found.error());
    if (auto deleted = core.database.delete_connection(id); !deleted) return fail(deleted.error());
    (void)credentials::remove(core.data_dir, id);  // a file already gone is no failure

    json::Value properties = json::Value::object();
    // As stored: a row this version does not know is named by its own key.
    properties["provider"] = *found ? json::Value(std::string(model::stored_provider_key(**found)))
                                    : json::Value(nullptr);
    core.telemetry.capture("provider_removed", properties);
    return publish_state(app, core);
}

Result<model::DashboardState> rename_connection(desktop::App& app, const Core& core, const std::string& id,
                                                const std::optional<std::string>& label) {
    return store_then_publish(app, core, [&] {
        return core.database.set_custom_label(id, label ? std::optional<std::string_view>(*label) : std::nullopt);
    });
}

Result<model::DashboardState> set_connection_enabled(desktop::App& app, const Core& core, const std::string& id,
                                                     bool enabled) {
    return store_then_publish(app, core, [&] { return core.database.set_enabled(id, enabled); });
}

Result<model::DashboardState> set_hidden_windows(desktop::App& app, const Core& core, const std::string& id,
                                                 const std::vector<std::string>& window_keys) {
    return store_then_publish(app, core, [&] { return core.database.set_hidden_windows(id, window_keys); });
}

Result<model::DashboardState> refresh_connection(desktop::App& app, const Core& core, const std::string& id) {
    auto found = core.database.connection_by_id(id);
    if (!found) return fail(found.error());
    if (!*found) return fail(no_such_connection);
    refresh_one(app, core, **found, /*force=*/true);
    return publish_state(app, core);
}

Result<model::DashboardState> use_reset_credit(desktop::App& app, const Core& core, const std::string& id,
                                               const std::string& credit_id) {
    auto found = core.database.connection_by_id(id);
    if (!found) return fail(found.error());
    if (!*found) return fail(no_such_connection);
    const model::ProviderConnection& connection = **found;
    if (connection.provider != model::Provider::Codex) return fail("Reset credits exist for Codex accounts only.");
    const auto& credits = connection.reset_credits;
    if (std::none_of(credits.begin(), credits.end(), [&](const model::ResetCredit& c) { return c.id == credit_id; }))
        return fail("This reset credit is not available any more.");

    {
        // Renewal tokens are single-use: a refresh renewing at the same time
        // would spend the one read here, so reading, renewing and redeeming
        // wait for the refresh lock like a refresh does.
        const auto held = core.refresh_lock->lock();
        auto creds = oauth::credentials_for_request(core.provider, core.data_dir, connection);
        // Renewed tokens are saved even when the redemption then fails and no refresh follows.
        forget_tokens_if_removed(core, connection.id);
        if (!creds) return fail(std::move(creds.error().text));
        if (auto spent = oauth::codex::consume_reset_credit(core.provider, *creds, credit_id); !spent)
            return fail(spent.error());
    }
    // What this refresh stores is its own business; the redemption stands.
    refresh_one(app, core, connection, /*force=*/true);
    return publish_state(app, core);
}

}  // namespace app
