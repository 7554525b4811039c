#pragma once

#include "model/records.hpp"
#include "net/http_client.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"

#include <filesystem>
#include <string_view>

// The Quota Optimizer's one minimal request, sent as the provider's own
// command-line client would send it.
namespace auto_ping {

// Loads (and when due renews) the credentials, then sends the Claude or Codex
// request; other providers are refused after the credentials step.
Result<void> send(const model::ProviderConnection& connection, const std::filesystem::path& data_dir,
                  const oauth::ProviderApi& api);

// Any 2xx answer is a success, its body unread; others are described with
// the label ("Claude returned HTTP 429: ..."), the request's secrets hidden.
Result<void> finish_response(std::string_view label, const net::Request& request, const net::Response& response);

}  // namespace auto_ping
