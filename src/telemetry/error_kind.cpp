#include "telemetry/error_kind.hpp"

#include "support/ascii_case.hpp"

#include <algorithm>
#include <span>
#include <string>

namespace telemetry {

namespace {

constexpr std::string_view auth_words[] = {"sign in", "login", "expired"};
constexpr std::string_view timeout_words[] = {"timed out", "timeout"};
constexpr std::string_view network_words[] = {"connect", "dns", "network"};
constexpr std::string_view rate_limit_words[] = {"429", "rate limit"};
constexpr std::string_view server_words[] = {"500", "502", "503"};
constexpr std::string_view parse_words[] = {"parse", "json", "unexpected"};

struct Group {
    std::span<const std::string_view> words;
    std::string_view kind;
};

// Tested in this order: the first group with a word in the text decides.
constexpr Group groups[] = {
    {auth_words, "auth"},
    {timeout_words, "timeout"},
    {network_words, "network"},
    {rate_limit_words, "rate_limited"},
    {server_words, "server"},
    {parse_words, "parse"},
};

}  // namespace

std::string_view telemetry_error_kind(std::string_view text) {
    // The words are our own English, so ASCII folding, the same in every locale.
    const std::string lower = support::ascii_lower(text);
    for (const auto& group : groups) {
        const bool found = std::ranges::any_of(
            group.words, [&](std::string_view word) { return lower.find(word) != std::string::npos; });
        if (found) return group.kind;
    }
    return "other";
}

}  // namespace telemetry
