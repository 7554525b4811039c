#pragma once

#include "model/records.hpp"
#include "oauth/provider_api.hpp"
#include "oauth/failure.hpp"

#include <filesystem>

namespace oauth {

// The provider step of one refresh: credentials (renewed when due), the read,
// and one renewal and second read when the first read says the login expired.
Outcome<model::QuotaReading> refresh_quota(const ProviderApi& api, const std::filesystem::path& data_dir,
                                           const model::ProviderConnection& connection, bool force);

}  // namespace oauth
