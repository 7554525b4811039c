#pragma once

#include "credentials/credentials.hpp"
#include "model/records.hpp"
#include "oauth/provider_api.hpp"
#include "oauth/failure.hpp"

namespace oauth {

// One reading from the connection's provider, held to the model's bounds
// (`bounded_reading`). `force` only matters for Claude, whose usage cache may
// otherwise serve a fresh reading.
Outcome<model::QuotaReading> read_quota(const ProviderApi& api, const model::ProviderConnection& connection,
                                        const credentials::Credentials& credentials, bool force);

}  // namespace oauth
