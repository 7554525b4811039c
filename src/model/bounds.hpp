#pragma once

#include "model/records.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// How much one reading, one stored connection and one failure may hold. Every
// provider's answer is held to these before it is stored, and everything read
// back from the store again, so no answer can make the dashboard too large to
// draw, even one an earlier version stored whole.
namespace model {

inline constexpr std::size_t max_windows = 64;         // the providers send fewer than ten
inline constexpr std::size_t max_reset_credits = 64;   // Codex grants a handful
inline constexpr std::size_t max_text_characters = 256;     // a key, label, time, unit, identity part, credit field
inline constexpr std::size_t max_error_characters = 1024;   // a stored failure text
inline constexpr std::size_t max_stored_json_bytes = 128 * 1024;  // a JSON column read back

// Whether the text has at most `characters` characters.
bool fits(std::string_view text, std::size_t characters = max_text_characters);

// The text cut to its first `characters` characters.
std::string cut(std::string text, std::size_t characters = max_text_characters);

// An optional text that is too long is dropped, as a member of the wrong type would be.
std::optional<std::string> within_limit(std::optional<std::string> text);

// A reading as it may be stored and shown: windows whose key is too long are
// left out, the first `max_windows` of the rest kept, labels cut; credits
// whose id is too long are left out, and more than `max_reset_credits` count
// as no list at all; every other text that is too long is dropped.
QuotaReading within_bounds(QuotaReading reading);
RemoteIdentity within_bounds(RemoteIdentity identity);

// A connection read back from the store, bounded the same way; its failure
// texts are cut to `max_error_characters`, its own texts to
// `max_text_characters` (the id stays whole: it is how the row is found).
ProviderConnection within_bounds(ProviderConnection connection);

}  // namespace model
