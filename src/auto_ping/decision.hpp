#pragma once

#include "db/database.hpp"
#include "model/records.hpp"
#include "oauth/provider_api.hpp"
#include "support/time.hpp"

#include <filesystem>
#include <string>
#include <variant>

namespace auto_ping {

// Remember the session window's reset time; send nothing.
struct Observe {
    std::string reset_at;
    bool operator==(const Observe&) const = default;
};

// Send the request; on success store the reset key and the observed reset time.
struct Ping {
    std::string reset_key;
    std::string observed_reset_at;
    bool operator==(const Ping&) const = default;
};

// Nothing at all (std::monostate), an observation, or a request.
using Step = std::variant<std::monostate, Observe, Ping>;

// What the optimizer does about a successful reading; `connection` is the
// row as stored before this refresh.
Step decide(const model::ProviderConnection& connection, const model::QuotaReading& reading, support::Timestamp now);

// Decides and acts: stores the observation, or sends the request and stores
// its outcome. Never fails the refresh; store errors are ignored.
void after_reading(const db::Database& database, const oauth::ProviderApi& api, const std::filesystem::path& data_dir,
                   const model::ProviderConnection& connection, const model::QuotaReading& reading,
                   support::Timestamp now);

}  // namespace auto_ping
