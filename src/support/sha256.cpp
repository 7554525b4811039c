/*
 * Hashes the bytes in one call; empty input is valid and has a digest too.
 */
#include "support/sha256.hpp"

#include <openssl/sha.h>

namespace support {

std::array<unsigned char, 32> sha256(std::string_view bytes) {
    std::array<unsigned char, 32> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

}  // namespace support
