#pragma once

// Shared by the Claude test files: an API whose Anthropic host is a fake.

#include "common/fake_server.hpp"
#include "oauth/provider_api.hpp"
#include "provider_test_support.hpp"

#include <string>
#include <utility>
#include <vector>

namespace claude_test {

using provider_test::api_for;

using Headers = std::vector<std::pair<std::string, std::string>>;

// The headers of both OAuth GET requests, in wire order.
inline Headers api_headers(const std::string& host, const std::string& token) {
    return {{"Host", host},
            {"Authorization", "Bearer " + token},
            {"anthropic-beta", "oauth-2025-04-20"},
            {"anthropic-version", "2023-06-01"},
            {"User-Agent", "pelso-quota/0.2"}};
}

}  // namespace claude_test
