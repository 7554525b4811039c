#pragma once

#include "support/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace net {

// An absolute http(s)-style URL as curl's URL parser reads it, normalised the
// way browsers serialise one: lower-case scheme and host, percent-decoded
// host, numeric IPv4 forms written out, dot segments removed, the scheme's
// default port dropped.
struct ParsedUrl {
    std::string scheme;
    std::string host;                     // empty when the URL has none
    std::string user;                     // empty when none
    std::optional<std::string> password;  // present, even empty, when the URL names one
    std::string text;                     // the whole URL, normalised
};

// Fails with the parser's own text ("Bad scheme", "Bad hostname" ...) for a
// text that is not an absolute URL with "//" after its scheme.
Result<ParsedUrl> parse_url(std::string_view text);

}  // namespace net
