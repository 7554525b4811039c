/*
 * Turns a PKCE set into one Cursor login and its page address. The address carries only the
 * challenge and the UUID; the verifier is first sent by the poll in wait_for_login.
 */
#include "oauth/cursor/deep_login.hpp"

#include "oauth/query.hpp"
#include "support/uuid.hpp"

namespace oauth::cursor {

DeepLogin deep_login(const Pkce& pkce) { return {pkce.verifier, pkce.challenge, pkce.state, support::uuid_v4()}; }

std::string authorize_url(const net::Endpoints& endpoints, const DeepLogin& login) {
    return endpoints.cursor_web + "/loginDeepControl?" +
           encode_query({{"challenge", login.challenge}, {"uuid", login.uuid}, {"mode", "login"}});
}

}  // namespace oauth::cursor
