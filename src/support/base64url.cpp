/*
 * Converts between raw bytes and unpadded URL-safe base64 by leaving the standard form to OpenSSL
 * and translating the two differing characters and the padding around it.
 */
#include "support/base64url.hpp"

#include <openssl/evp.h>

namespace support {

std::string base64url_encode(std::span<const unsigned char> bytes) {
    // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte: 5 input bytes give 4 *
    // 2 + 1 = 9, cut to 8 below and to 7 once the "=" is gone.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return out;
}

std::optional<std::vector<unsigned char>> base64url_decode(std::string_view text) {
    // One leftover character carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string standard;
    standard.reserve(text.size() + 3);
    for (char c : text) {
        if (c == '+' || c == '/' || c == '=') return std::nullopt;
        standard.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
    }
    const std::size_t padding = (4 - standard.size() % 4) % 4;
    standard.append(padding, '=');
    std::vector<unsigned char> out(standard.size() / 4 * 3 + 1);
    // EVP_DecodeBlock rejects characters outside the alphabet and counts padding as zero bytes.
    const int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(standard.data()),
                                        static_cast<int>(standard.size()));
    if (written < 0) return std::nullopt;
    // The padding came out as zero bytes: 7 characters and one "=" decode to 6 bytes, of which 5
    // are real.
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

}  // namespace support
