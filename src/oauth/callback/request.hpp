#pragma once

#include "oauth/callback/answers.hpp"
#include "oauth/callback/params.hpp"

#include <optional>
#include <string_view>

namespace oauth::callback {

struct Handled {
    Answer answer;
    std::optional<CallbackParams> params;  // set only for a callback on the server's path
};

// Judges the first line of what a browser sent: "GET <target>" whose path is
// exactly `path` is a callback; anything else gets the 400 or 404 page and
// leaves the server waiting.
Handled handle_request(std::string_view request, std::string_view path);

}  // namespace oauth::callback
