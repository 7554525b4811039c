/*
 * Reads quota with at most one retry. A failed first read leads to a renewal when its own words
 * contain "expired" and a refresh token is held; otherwise the first result stands.
 */
#include "oauth/refresh_quota.hpp"

#include "oauth/credentials_for_request.hpp"
#include "oauth/read_quota.hpp"

namespace oauth {

Outcome<model::QuotaReading> refresh_quota(const ProviderApi& api, const std::filesystem::path& data_dir,
                                           const model::ProviderConnection& connection, bool force) {
    auto credentials = credentials_for_request(api, data_dir, connection);
    if (!credentials) return std::unexpected(std::move(credentials.error()));
    auto reading = read_quota(api, connection, *credentials, force);
    // Only our own words say the login expired; an answer's detail may say anything.
    if (reading || reading.error().own_words().find("expired") == std::string::npos || !credentials->refresh_token)
        return reading;
    auto renewed = renew(api, data_dir, connection, *credentials);
    // A failed renewal replaces the first read's error.
    if (!renewed) return std::unexpected(std::move(renewed.error()));
    // The second result is final, even if it again says expired, so this cannot loop.
    return read_quota(api, connection, *renewed, force);
}

}  // namespace oauth
