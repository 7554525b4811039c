#pragma once

#include "credentials/credentials.hpp"
#include "model/records.hpp"

#include <string>

namespace oauth {

// What every finished sign-in yields.
struct LoginOutcome {
    credentials::Credentials credentials;
    std::string account;  // provider account key; decides the connection id
    model::RemoteIdentity identity;
};

}  // namespace oauth
