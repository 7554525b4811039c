#include "net/secrets.hpp"

#include <algorithm>

namespace net {

namespace {

// A prefix this long tells too much of a token to show.
constexpr std::size_t telling_prefix = 16;
// No real token is this short; hiding every such text would mangle the words
// that happen to hold it ("d" in "expired").
constexpr std::size_t shortest_secret = 8;

std::size_t common_prefix(std::string_view a, std::string_view b) {
    return static_cast<std::size_t>(std::ranges::mismatch(a, b).in1 - a.begin());
}

}  // namespace

std::string hide_secrets(std::string_view text, std::span<const support::SecretText> secrets) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t hidden = 0;
        for (const auto& secret : secrets) {
            const std::string& value = secret.reveal();
            if (value.size() < shortest_secret) continue;
            const std::size_t shared = common_prefix(value, text.substr(at));
            if (shared == value.size() || shared >= telling_prefix) hidden = std::max(hidden, shared);
        }
        if (hidden > 0) {
            out += secret_mark;
            at += hidden;
        } else {
            out += text[at++];
        }
    }
    return out;
}

}  // namespace net
