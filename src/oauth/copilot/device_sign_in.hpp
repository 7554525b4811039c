#pragma once

#include "credentials/credentials.hpp"
#include "model/records.hpp"
#include "oauth/copilot/device_code.hpp"
#include "oauth/login_waits.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"
#include "support/secret_text.hpp"

#include <string>

namespace oauth::copilot {

// Polls GitHub's token endpoint until the user has entered the code, for at
// most the code's lifetime and never more than 300 s. "slow_down" adds 5 s to
// the interval; "authorization_pending" and answers without a token only lead
// to the next poll.
Result<credentials::Credentials> wait_for_approval(const ProviderApi& api, const DeviceCode& code, Pacer& pacer);

struct GitHubUser {
    std::string account;  // the login, else the current time in milliseconds
    model::RemoteIdentity identity;
};

// The signed-in GitHub account ("/user"): its login, shown by its e-mail when
// it has a public one.
Result<GitHubUser> user(const ProviderApi& api, const support::SecretText& access_token);

}  // namespace oauth::copilot
