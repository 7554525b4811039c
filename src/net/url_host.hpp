#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace net {

// The host of an absolute URL as curl reads it ("example.com" of
// "https://example.com:8443/x"); none when the URL does not parse.
std::optional<std::string> url_host(std::string_view url);

}  // namespace net
