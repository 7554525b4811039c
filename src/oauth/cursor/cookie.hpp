#pragma once

#include "credentials/credentials.hpp"
#include "support/result.hpp"
#include "support/secret_text.hpp"

namespace oauth::cursor {

// The dashboard's session cookie value, "WorkosCursorSessionToken={user
// id}%3A%3A{access token}". The user id is the stored account id, else the
// one in the access token's claims; without either: "The Cursor login is
// incomplete. Sign in again.".
Result<support::SecretText> cookie_header(const credentials::Credentials& credentials);

}  // namespace oauth::cursor
