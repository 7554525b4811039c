#pragma once

#include "credentials/credentials.hpp"
#include "json/json.hpp"
#include "net/http_client.hpp"
#include "oauth/failure.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"

#include <string_view>

namespace oauth::codex {

// Authorization (sensitive), Accept, User-Agent and originator as the Codex
// command-line client sends them. The Quota Optimizer sends the same with its
// own Accept and client version, then its own headers.
net::Request& add_client_headers(net::Request& request, const credentials::Credentials& credentials,
                                 std::string_view accept, std::string_view user_agent);

// ChatGPT-Account-ID, only when the credentials name an account.
net::Request& add_account_header(net::Request& request, const credentials::Credentials& credentials);

// The request with the headers of every ChatGPT backend request of the quota
// side: the client headers (JSON, codex_cli_rs/0.50.0) and the account id.
net::Request backend_request(net::Request request, const credentials::Credentials& credentials);

// Sends a backend request: "ChatGPT could not be reached.", "The Codex login
// expired. Sign in again." on 401 and 403, the HTTP failure text with the
// label "Codex", or `invalid_data` when the body is not JSON.
Outcome<json::Value> backend_json(const ProviderApi& api, const net::Request& request, std::string_view invalid_data);

}  // namespace oauth::codex
