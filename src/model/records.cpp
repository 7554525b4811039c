/*
 * Converts the enums to their text forms and back, and settles what a row with an unknown provider
 * looks like. Provider texts are matched through `to_text`, so both directions agree by
 * construction; the status texts are written out twice and must be kept equal by hand.
 */
#include "model/records.hpp"

namespace model {

std::string_view to_text(Provider provider) {
    switch (provider) {
        case Provider::Claude: return "claude";
        case Provider::Codex: return "codex";
        case Provider::GeminiCli: return "gemini-cli";
        case Provider::Copilot: return "copilot";
        case Provider::Cursor: return "cursor";
    }
    // Reached only by a value outside the enum. Without a `default` label the compiler can warn
    // when a new provider has no case.
    return "claude";
}

std::string_view to_text(ConnectionStatus status) {
    switch (status) {
        case ConnectionStatus::Ready: return "ready";
        case ConnectionStatus::Stale: return "stale";
        case ConnectionStatus::NeedsLogin: return "needs_login";
        case ConnectionStatus::Error: return "error";
    }
    return "error";
}

std::string_view to_text(UpdateChannel channel) {
    return channel == UpdateChannel::Nightly ? "nightly" : "stable";
}

std::optional<Provider> provider_from_text(std::string_view text) {
    // A new provider is recognised only once it is also in `all_providers`.
    for (Provider p : all_providers)
        if (to_text(p) == text) return p;
    return std::nullopt;
}

void read_stored_provider(ProviderConnection& connection, std::string_view text) {
    if (const auto known = provider_from_text(text)) {
        connection.provider = *known;
        return;
    }
    // Overwrites fields that the other columns fill, so reading those columns afterwards would
    // undo it.
    connection.unknown_provider = std::string(text);
    connection.status = ConnectionStatus::Error;
    connection.last_error = "Unknown provider.";
    connection.auto_ping.enabled = false;
    connection.reset_credits.clear();
}

std::string_view stored_provider_key(const ProviderConnection& connection) {
    // The view may point into `connection` and must not outlive it.
    return connection.unknown_provider ? std::string_view(*connection.unknown_provider) : to_text(connection.provider);
}

ConnectionStatus status_from_db(std::string_view text) {
    if (text == "ready") return ConnectionStatus::Ready;
    if (text == "stale") return ConnectionStatus::Stale;
    if (text == "needs_login") return ConnectionStatus::NeedsLogin;
    // Covers the stored text "error" as well as unknown ones.
    return ConnectionStatus::Error;
}

}  // namespace model
