/*
 * Builds the dashboard cookie from stored credentials, decoding the access token's claims only
 * when no account id is stored.
 */
#include "oauth/cursor/cookie.hpp"

#include "oauth/cursor/user_id.hpp"
#include "oauth/jwt_claims.hpp"

#include <optional>
#include <string>

namespace oauth::cursor {

Result<support::SecretText> cookie_header(const credentials::Credentials& credentials) {
    std::optional<std::string> user_id = credentials.account_id;
    if (!user_id)
        if (const auto claims = decode_jwt_claims(credentials.access_token.reveal()))
            user_id = user_id_from_claims(*claims);
    if (!user_id) return fail("The Cursor login is incomplete. Sign in again.");
    // "%3A%3A" is "::" percent-encoded. dashboard_json searches for the same text to find the
    // token, so both must change together.
    return support::SecretText("WorkosCursorSessionToken=" + *user_id + "%3A%3A" + credentials.access_token.reveal());
}

}  // namespace oauth::cursor
