#pragma once

#include <cstddef>
#include <vector>

namespace support {

// Bytes from OpenSSL's generator, seeded by the operating system. A generator
// that cannot produce them ends the process: weak tokens are worse than none.
std::vector<unsigned char> secure_random(std::size_t count);

}  // namespace support
