#pragma once

#include "model/records.hpp"

#include <array>
#include <chrono>
#include <string_view>

namespace oauth {

enum class SignInKind {
    BrowserPkce,          // Claude, Codex: authorization code with PKCE to a loopback callback
    BrowserClientSecret,  // Gemini CLI: the application's client secret and a state check
    DeviceCode,           // Copilot: GitHub's device flow
    PolledBrowser,        // Cursor: browser login the application polls for
};

struct ProviderInfo {
    model::Provider provider;
    std::string_view key;    // the provider's text form
    std::string_view label;  // first half of every connection label
    // Stored tokens expiring within this span are renewed before a request.
    std::chrono::seconds renewal_margin;
    SignInKind sign_in;
};

// Indexed by the provider's position.
extern const std::array<ProviderInfo, 5> provider_table;

const ProviderInfo& provider_info(model::Provider provider);

}  // namespace oauth
