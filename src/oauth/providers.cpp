/*
 * Holds the fixed facts of the providers in one table, read by enum value.
 */
#include "oauth/providers.hpp"

namespace oauth {

using namespace std::chrono_literals;
using model::Provider;

// Rows must follow the order of the Provider enumerators. A margin of 14400s is four hours, so a
// Claude token with three hours left is already due.
const std::array<ProviderInfo, 5> provider_table{{
    {Provider::Claude, "claude", "Claude", 14400s, SignInKind::BrowserPkce},
    {Provider::Codex, "codex", "Codex", 1800s, SignInKind::BrowserPkce},
    {Provider::GeminiCli, "gemini-cli", "Gemini CLI", 300s, SignInKind::BrowserClientSecret},
    {Provider::Copilot, "copilot", "Copilot", 0s, SignInKind::DeviceCode},
    {Provider::Cursor, "cursor", "Cursor", 0s, SignInKind::PolledBrowser},
}};

const ProviderInfo& provider_info(Provider provider) {
    return provider_table[static_cast<std::size_t>(provider)];
}

}  // namespace oauth
