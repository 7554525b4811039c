#include "support/secret_text.hpp"

#include <openssl/crypto.h>

namespace support {

void wipe(std::string& text) noexcept {
    // OPENSSL_cleanse cannot be optimised away; capacity() excludes the terminator.
    OPENSSL_cleanse(text.data(), text.capacity() + 1);
    text.clear();
}

}  // namespace support
