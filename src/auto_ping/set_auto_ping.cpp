/*
 * Stores the optimizer switch of one connection once the connection is found and its provider
 * allows the change.
 */
#include "auto_ping/set_auto_ping.hpp"

namespace auto_ping {

Result<void> set_auto_ping(const db::Database& database, const std::string& connection_id, bool enabled) {
    auto found = database.connection_by_id(connection_id);
    if (!found) return fail(found.error());
    // The look-up worked but holds no connection, unlike the failed look-up above.
    if (!*found) return fail("The connection does not exist.");
    const auto provider = (*found)->provider;
    // Only switching on is restricted, so a flag stored for another provider can still be cleared.
    if (enabled && provider != model::Provider::Claude && provider != model::Provider::Codex)
        return fail("The Quota Optimizer supports Claude and Codex accounts only.");
    return database.set_auto_ping_enabled(connection_id, enabled);
}

}  // namespace auto_ping
