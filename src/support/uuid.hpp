#pragma once

#include <array>
#include <string>
#include <string_view>

namespace support {

using UuidBytes = std::array<unsigned char, 16>;

// RFC 4122 URL namespace, 6ba7b811-9dad-11d1-80b4-00c04fd430c8.
inline constexpr UuidBytes uuid_url_namespace{0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
                                              0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

// Lower-case hyphenated form, 36 characters.
std::string uuid_v4();
std::string uuid_v5(const UuidBytes& name_space, std::string_view name);

}  // namespace support
