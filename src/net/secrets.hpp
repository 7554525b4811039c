#pragma once

#include "support/secret_text.hpp"

#include <span>
#include <string>
#include <string_view>

namespace net {

// What a failure text shows where a request's secret stood.
inline constexpr std::string_view secret_mark = "[redacted]";

// `text` with every secret replaced by the mark wherever it stands whole, or
// cut short but with at least its first 16 characters; at one place the
// longest match is taken. Texts shorter than 8 characters are no token and
// match nothing.
std::string hide_secrets(std::string_view text, std::span<const support::SecretText> secrets);

}  // namespace net
