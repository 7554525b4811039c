#pragma once

#include "oauth/callback/answers.hpp"
#include "oauth/callback/params.hpp"

#include <optional>
#include <string_view>

namespace oauth::callback {

struct Handled {
    Answer answer;
    std::optional<CallbackParams> params;  // set only for the session's own callback
};

// Judges the first line of what a browser sent: "GET <target>" whose path is
// exactly `path` and whose query carries the session's `state` is the
// callback. A request to the path without that state gets the 400 page, any
// other path the 404 page; both leave the server waiting, since any page or
// program on this machine can reach the port.
Handled handle_request(std::string_view request, std::string_view path, std::string_view state);

}  // namespace oauth::callback
