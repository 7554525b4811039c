#pragma once

#include <string>

namespace oauth {

// The account key of a sign-in whose provider named no account: the current
// UTC time in milliseconds since 1970 as a decimal text.
std::string fallback_account_key();

}  // namespace oauth
