#include "oauth/refresh_quota.hpp"

#include "oauth/credentials_for_request.hpp"
#include "oauth/read_quota.hpp"

namespace oauth {

Result<model::QuotaReading> refresh_quota(const ProviderApi& api, const std::filesystem::path& data_dir,
                                          const model::ProviderConnection& connection, bool force) {
    auto credentials = credentials_for_request(api, data_dir, connection);
    if (!credentials) return fail(credentials.error());
    auto reading = read_quota(api, connection, *credentials, force);
    if (reading || reading.error().find("expired") == std::string::npos || !credentials->refresh_token)
        return reading;
    auto renewed = renew(api, data_dir, connection, *credentials);
    if (!renewed) return fail(renewed.error());
    return read_quota(api, connection, *renewed, force);
}

}  // namespace oauth
