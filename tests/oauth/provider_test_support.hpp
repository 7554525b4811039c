#pragma once

// Shared by the provider test files: an API whose every
// base URL is one fake server, so a request sent to the wrong service shows up
// as the wrong path there.

#include "common/fake_server.hpp"
#include "model/records.hpp"
#include "oauth/provider_api.hpp"

#include <stdexcept>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace provider_test {

// `max_redirects` 10 is the app's own provider client.
inline oauth::ProviderApi api_for(const std::string& base_url, long max_redirects = 0) {
    net::ClientOptions options;
    options.trust = net::Trust::System;  // the fake speaks plain HTTP
    options.max_redirects = max_redirects;
    auto http = net::HttpClient::create(options);
    if (!http) throw std::runtime_error(http.error());
    net::Endpoints endpoints;
    for (std::string* url : {&endpoints.anthropic_auth, &endpoints.anthropic_api, &endpoints.openai_auth,
                             &endpoints.chatgpt, &endpoints.google_auth, &endpoints.google_token, &endpoints.google_api,
                             &endpoints.code_assist, &endpoints.github_web, &endpoints.github_api,
                             &endpoints.cursor_web, &endpoints.cursor_api})
        *url = base_url;
    return oauth::ProviderApi{*http, endpoints};
}

inline testing_support::FakeResponse ok(std::string body) {
    return testing_support::FakeResponse{.status = 200, .body = std::move(body)};
}

// An API whose services refuse every connection.
inline oauth::ProviderApi closed_api() { return api_for("http://127.0.0.1:1"); }

using Headers = std::vector<std::pair<std::string, std::string>>;

// A window as the parsers make it when no amount or flag is involved.
inline model::QuotaWindow window(std::string key, std::string label, double used,
                                 std::optional<std::string> resets = std::nullopt) {
    model::QuotaWindow w;
    w.key = std::move(key);
    w.label = std::move(label);
    w.used_percent = used;
    w.resets_at = std::move(resets);
    return w;
}

}  // namespace provider_test
