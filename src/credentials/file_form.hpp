#pragma once

#include "credentials/credentials.hpp"
#include "support/secret_text.hpp"

#include <optional>
#include <string_view>

namespace credentials {

// Pretty JSON, two-space indent, members in record order, absent ones left
// out, the expiry in UTC with the suffix Z. No newline after the brace.
support::SecretText file_text(const Credentials& credentials);

// Strict: unknown members are skipped, optional ones may be null; duplicates,
// wrong types, trailing text, invalid UTF-8 and a bad expiry give none. No
// failure detail is kept: parser messages may quote the token.
std::optional<Credentials> read_file_text(std::string_view text);

}  // namespace credentials
