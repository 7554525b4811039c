/*
 * Percent-encodes single texts byte by byte and joins encoded pairs into a query or form string.
 */
#include "net/percent_encoding.hpp"

namespace net {
namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string encode_component(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Plain char may be signed; a byte above 0x7F would then be negative and c >> 4 would
        // index outside the hex table.
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // High half first: "/" is 0x2F and becomes "%2F".
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

std::string encode_pairs(const Pairs& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        // Even an empty pair writes "=", so out is non-empty from the second pair on.
        if (!out.empty()) out.push_back('&');
        out += encode_component(key);
        out.push_back('=');
        out += encode_component(value);
    }
    return out;
}

}  // namespace net
