#pragma once

#include "support/result.hpp"

#include <array>
#include <string>
#include <string_view>

// minisign signatures (Ed25519): the key the build trusts and the check of
// an update package against its signature file.
namespace updater {

struct PublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

// The build's setting: standard base64 of a minisign public-key file (an
// "untrusted comment:" line, then the key line).
Result<PublicKey> read_public_key(std::string_view setting);

// Checks `message` against a minisign signature file: the signature must be
// by `key` (same key id), of the legacy kind (over the bytes) or the
// pre-hashed kind (over their BLAKE2b-512 digest), and its trusted comment
// must carry a valid signature too. Gives that comment, which is trusted
// only once all this holds.
Result<std::string> verify(std::string_view message, std::string_view signature_file, const PublicKey& key);

// Standard base64 (with padding) decoded strictly; none for anything else.
Result<std::string> decode_base64(std::string_view text);

}  // namespace updater
