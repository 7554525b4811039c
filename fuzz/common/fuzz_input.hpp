#pragma once

// What every target shares: the input as text, a reader chosen by its first
// byte, and a check that aborts, so libFuzzer keeps the input that broke a
// property just as it keeps one that crashed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", property);
    std::abort();
}

struct Input {
    Input(const std::uint8_t* data, std::size_t size) : text(reinterpret_cast<const char*>(data), size) {}

    // The first byte, taken off the text: picks the reader or a setting.
    std::uint8_t take_byte() {
        if (text.empty()) return 0;
        const auto byte = static_cast<std::uint8_t>(text.front());
        text.remove_prefix(1);
        return byte;
    }

    // The text up to the next NUL byte (or the end), taken off: splits one
    // input into several fields.
    std::string_view take_field() {
        const auto end = text.find('\0');
        const std::string_view field = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        return field;
    }

    std::string_view text;
};

}  // namespace fuzz
