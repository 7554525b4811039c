/*
 * Builds a JSON object that points a fixed set of host names at one base URL, so a single server
 * can stand for them all.
 */
#include "gtk/loopback_endpoints.hpp"

namespace gtk_test {

json::Value loopback_endpoints(const std::string& base_url) {
    json::Value endpoints = json::Value::object();
    for (const char* name : {"anthropic_auth", "anthropic_api", "openai_auth", "openai_api", "chatgpt", "google_auth",
                             "google_token", "google_api", "code_assist", "github_web", "github_api", "cursor_web",
                             "cursor_api", "codex_resets", "telemetry", "updates"})
        endpoints[name] = base_url;
    return endpoints;
}

}  // namespace gtk_test
