/*
 * Fills a buffer from OpenSSL's generator or aborts, so callers need no failure path.
 */
#include "support/secure_random.hpp"

#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace support {

std::vector<unsigned char> secure_random(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    // The size is tested first because RAND_bytes takes an int; only 1 means success.
    if (count > INT_MAX || RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        std::fputs("secure random generator failed\n", stderr);
        std::abort();
    }
    return bytes;
}

}  // namespace support
