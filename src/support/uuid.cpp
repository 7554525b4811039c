/*
 * Builds UUIDs as 16 bytes, random for one kind and hashed from a namespace and a name for the
 * other, then stamps and prints both the same way. Equal namespace and name give the same version
 * 5 result.
 */
#include "support/uuid.hpp"

#include "support/secure_random.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>

namespace support {

namespace {

std::string hyphenated(const UuidBytes& b) {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Gives groups of 8, 4, 4, 4 and 12 digits: 32 digits and 4 hyphens fill the 36 reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        fmt::format_to(std::back_inserter(out), "{:02x}", b[i]);
    }
    return out;
}

void stamp(UuidBytes& b, unsigned char version) {
    // The version takes the high half of byte 6 and the variant the top two bits of byte 8: with
    // version 4, 0xff becomes 0x4f and 0xbf.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | (version << 4));
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
}

}  // namespace

std::string uuid_v4() {
    const auto random = secure_random(16);
    UuidBytes b{};
    std::copy(random.begin(), random.end(), b.begin());
    stamp(b, 4);
    return hyphenated(b);
}

std::string uuid_v5(const UuidBytes& name_space, std::string_view name) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
    EVP_DigestUpdate(context, name_space.data(), name_space.size());
    EVP_DigestUpdate(context, name.data(), name.size());
    EVP_DigestFinal_ex(context, digest.data(), &length);
    EVP_MD_CTX_free(context);
    UuidBytes b{};
    // SHA-1 yields 20 bytes; the first 16 are kept.
    std::copy_n(digest.begin(), b.size(), b.begin());
    stamp(b, 5);
    return hyphenated(b);
}

}  // namespace support
