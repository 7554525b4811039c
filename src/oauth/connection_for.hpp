#pragma once

#include "model/records.hpp"
#include "oauth/login_outcome.hpp"

namespace oauth {

// Source locator "oauth/{key}/{account}"; the id is a UUID v5 of the bundle
// identifier, key and locator, so signing in again to one account gives the
// same connection. Locator and label are cut to a stored text's bound.
model::NewConnection connection_for(model::Provider provider, const LoginOutcome& outcome);

}  // namespace oauth
