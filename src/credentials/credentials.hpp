#pragma once

#include "support/secret_text.hpp"
#include "support/time.hpp"

#include <optional>
#include <string>

namespace credentials {

// The tokens of one connection, in the order of the file's members. The two
// tokens wipe their memory when released.
struct Credentials {
    support::SecretText access_token;
    std::optional<support::SecretText> refresh_token;
    std::optional<support::Timestamp> expires_at;  // UTC
    std::optional<std::string> account_id;
    std::optional<std::string> project_id;
    bool operator==(const Credentials&) const = default;
};

}  // namespace credentials
