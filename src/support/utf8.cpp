/*
 * Checks, repairs and shortens UTF-8 text. Validation and repair step through the bytes with the
 * same decoder, so they agree on what is well-formed; one stops at the first bad sequence, the
 * other replaces it and goes on. Shortening only looks for character starts and does not validate.
 */
#include "support/utf8.hpp"

#include <cstddef>

namespace support {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at `at`, or 0 when it is ill-formed;
// `consumed` is then how many bytes form its maximal ill-formed subpart.
std::size_t sequence_at(std::string_view bytes, std::size_t at, std::size_t& consumed) {
    // char may be signed, so bytes are compared as unsigned values.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    // At least the lead byte is consumed, so a caller that skips ill-formed input always moves
    // forward.
    consumed = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0, C1 and F5 to FF start no valid sequence. The narrowed second-byte ranges exclude
    // overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return 0;
        const unsigned char next = byte(at + i);
        const bool fits = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        if (!fits) return 0;
        // Only bytes that fit are counted: E2 82 41 reports 2, so the "A" after the broken
        // sequence survives.
        consumed = i + 1;
    }
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t consumed = 0;
        const std::size_t length = sequence_at(bytes, at, consumed);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    // Only a starting size: one bad byte can grow into the three of the replacement.
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t consumed = 0;
        if (const std::size_t length = sequence_at(bytes, at, consumed)) {
            out.append(bytes.substr(at, length));
            at += length;
        } else {
            out.append(replacement);
            at += consumed;
        }
    }
    return out;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
        // Cuts where the next character begins: for "éa" and a count of 1 that is index 2, after
        // both bytes of "é". The result points into `text`.
        if (seen == count) return text.substr(0, i);
        ++seen;
    }
    return text;
}

}  // namespace support
