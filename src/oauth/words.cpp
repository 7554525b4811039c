/*
 * Upper-cases words through ICU. upper_first decodes one code point, maps it as UTF-16 and
 * converts it back to UTF-8; title_words applies that to each piece of a split text.
 */
#include "oauth/words.hpp"

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace oauth {

std::string upper_first(std::string_view word) {
    if (word.empty()) return {};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
    // Four bytes is the longest UTF-8 sequence, so no more is needed to decode one character.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(word.size(), 4));
    std::int32_t end = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, end, length, c);
    // U8_NEXT yields a negative value for malformed input.
    if (c < 0) return std::string(word);

    // Two units hold any code point, as a surrogate pair if needed.
    std::array<UChar, 2> source{};
    std::int32_t source_length = 0;
    U16_APPEND_UNSAFE(source.data(), source_length, c);
    // One code point upper-cases to at most three ("ΐ" gives three); the root
    // locale applies no language's special rules.
    std::array<UChar, 8> upper{};
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t upper_length = u_strToUpper(upper.data(), static_cast<std::int32_t>(upper.size()),
                                                   source.data(), source_length, "", &status);
    if (U_FAILURE(status)) return std::string(word);

    std::array<char, 32> encoded{};
    std::int32_t encoded_length = 0;
    u_strToUTF8(encoded.data(), static_cast<std::int32_t>(encoded.size()), &encoded_length, upper.data(),
                upper_length, &status);
    if (U_FAILURE(status)) return std::string(word);
    std::string out(encoded.data(), static_cast<std::size_t>(encoded_length));
    // U8_NEXT left end just past the first character, so the rest is copied from there.
    out.append(word.substr(static_cast<std::size_t>(end)));
    return out;
}

std::string title_words(std::string_view text, std::string_view separators, bool keep_empty) {
    std::string out;
    bool first = true;
    std::size_t start = 0;
    // The equality lets a trailing separator yield a last empty piece: "a-" split at "-" gives "a"
    // and an empty one.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        if (keep_empty || !piece.empty()) {
            // A flag is used because a kept empty piece leaves out empty, yet the next piece still
            // needs its blank: "-a" becomes " A".
            if (!first) out.push_back(' ');
            out += upper_first(piece);
            first = false;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace oauth
