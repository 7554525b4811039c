#pragma once

#include "support/result.hpp"

#include <string>
#include <string_view>

namespace net {

// Base URLs (scheme, host, optional port; no trailing slash) of every service
// the app talks to. The release build uses the build settings; tests point
// them at loopback fakes. Names derived from a real host (the Codex claim, the
// Google scope names) never come from here.
struct Endpoints {
    std::string anthropic_auth;
    std::string anthropic_api;
    std::string openai_auth;
    std::string openai_api;
    std::string chatgpt;
    std::string google_auth;
    std::string google_token;
    std::string google_api;
    std::string code_assist;
    std::string github_web;
    std::string github_api;
    std::string cursor_web;
    std::string cursor_api;
    std::string codex_resets;
    std::string telemetry;
    std::string updates;

    static Endpoints from_build();

    // Replaces one base URL by its setting name ("anthropic_api" ...).
    Result<void> set(std::string_view name, std::string url);
};

}  // namespace net
