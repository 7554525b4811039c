#include "oauth/words.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace oauth {

namespace {

// Case mapping must not depend on the process locale; C.UTF-8 is always there.
locale_t unicode_locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xe) return 3;
    if ((lead >> 3) == 0x1e) return 4;
    return 0;  // not a lead byte
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
}

}  // namespace

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

std::string upper_first(std::string_view word) {
    if (word.empty()) return {};
    const auto lead = static_cast<unsigned char>(word[0]);
    const std::size_t length = sequence_length(lead);
    if (length == 0 || length > word.size()) return std::string(word);
    char32_t c = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(word[i]);
        if ((next & 0xc0) != 0x80) return std::string(word);
        c = (c << 6) | (next & 0x3f);
    }
    const locale_t locale = unicode_locale();
    const auto upper = locale ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale))
                              : static_cast<char32_t>(std::towupper(static_cast<wint_t>(c)));
    std::string out;
    append_utf8(out, upper);
    out.append(word.substr(length));
    return out;
}

std::string title_words(std::string_view text, std::string_view separators, bool keep_empty) {
    std::string out;
    bool first = true;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        if (keep_empty || !piece.empty()) {
            if (!first) out.push_back(' ');
            out += upper_first(piece);
            first = false;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace oauth
