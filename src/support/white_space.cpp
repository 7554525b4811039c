#include "support/white_space.hpp"

#include <array>

namespace support {

namespace {

// Every White_Space code point in its UTF-8 form. A lead byte never appears
// inside another sequence, so matching these forms at either end of the text
// finds whole characters only.
constexpr std::array<std::string_view, 25> white_space_forms{
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85",      // U+0085 next line
    "\xC2\xA0",      // U+00A0 no-break space
    "\xE1\x9A\x80",  // U+1680 ogham space mark
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",  // U+2000 to U+200A
    "\xE2\x80\xA8",  // U+2028 line separator
    "\xE2\x80\xA9",  // U+2029 paragraph separator
    "\xE2\x80\xAF",  // U+202F narrow no-break space
    "\xE2\x81\x9F",  // U+205F medium mathematical space
    "\xE3\x80\x80",  // U+3000 ideographic space
};

std::size_t leading_space(std::string_view text) {
    for (auto form : white_space_forms)
        if (text.starts_with(form)) return form.size();
    return 0;
}

std::size_t trailing_space(std::string_view text) {
    for (auto form : white_space_forms)
        if (text.ends_with(form)) return form.size();
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (auto size = leading_space(text)) text.remove_prefix(size);
    while (auto size = trailing_space(text)) text.remove_suffix(size);
    return text;
}

}  // namespace support
