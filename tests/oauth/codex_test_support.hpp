#pragma once

// Shared by the Codex test files: an API pointed at a fake server, tokens
// with chosen claims, and stored credentials.

#include "common/fake_server.hpp"
#include "credentials/credentials.hpp"
#include "oauth/provider_api.hpp"
#include "support/base64url.hpp"
#include "provider_test_support.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace codex_test {

using provider_test::api_for;

inline std::string b64(std::string_view text) {
    return support::base64url_encode(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

// An unsigned token whose payload is `claims_json`.
inline std::string jwt(std::string_view claims_json) {
    return b64(R"({"alg":"none"})") + "." + b64(claims_json) + ".sig";
}

inline credentials::Credentials stored(std::optional<std::string> account_id = std::nullopt,
                                       std::optional<std::string> refresh = std::nullopt) {
    credentials::Credentials out;
    out.access_token = support::SecretText("access-1");
    if (refresh) out.refresh_token = support::SecretText(*refresh);
    out.account_id = std::move(account_id);
    return out;
}

using provider_test::Headers;

}  // namespace codex_test
