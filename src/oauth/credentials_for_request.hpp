#pragma once

#include "credentials/credentials.hpp"
#include "model/records.hpp"
#include "oauth/provider_api.hpp"
#include "oauth/failure.hpp"

#include <filesystem>

namespace oauth {

// The connection's stored credentials, renewed first when they expire within
// the provider's margin.
Outcome<credentials::Credentials> credentials_for_request(const ProviderApi& api, const std::filesystem::path& data_dir,
                                                          const model::ProviderConnection& connection);

// New tokens from the provider's token endpoint, saved before they are
// returned. Every failure but a failed save ends in "Sign in again to renew
// the login.", our own words.
Outcome<credentials::Credentials> renew(const ProviderApi& api, const std::filesystem::path& data_dir,
                                        const model::ProviderConnection& connection,
                                        const credentials::Credentials& current);

}  // namespace oauth
