#pragma once

#include "support/result.hpp"
#include "support/secret_text.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace credentials {

// The whole file, in memory that is wiped when released (growing the buffer
// wipes the old one too); none when it holds more than `limit` bytes, of
// which no more than one past the limit are read. Fails with the operating
// system's message.
Result<std::optional<support::SecretText>> read_secret_file(const std::filesystem::path& path, std::size_t limit);

// Replaces the file in one step: the text goes to a temporary file of its own
// beside it (created owner-only, unique per call, so concurrent writers never
// share one), is flushed to disk, then renamed over the target. Readers see
// the old or the new file, never a part. Fails with the operating system's
// message and leaves no temporary file behind.
Result<void> replace_private_file(const std::filesystem::path& path, std::string_view text);

// A new name for one save's temporary file beside `path`:
// "<file name>.<12 random base64url characters>.tmp".
std::filesystem::path temporary_path(const std::filesystem::path& path);

// The file name a temporary name of that form was made for ("a.json" for
// "a.json.Zm9vYmFyYmF6.tmp"); none for any other name.
std::optional<std::string_view> temporary_target(std::string_view name);

}  // namespace credentials
