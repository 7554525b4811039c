/*
 * Reads minisign public keys and signature files and checks a message against them with libsodium.
 * Both formats are split by lines_of and must have an exact number of lines, with the binary parts
 * decoded to an exact length. verify checks the form, the key id, the signature over the message
 * and the signature over the trusted comment, in that order. It returns the comment only after all
 * of them pass, so a caller can rely on it to tell which release was signed.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace updater {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr const char* bad_key = "The update public key of this build is not a minisign public key.";
constexpr const char* bad_signature = "The update signature is not a minisign signature.";

bool sodium_ready() {
    static std::once_flag once;
    static bool ready = false;
    // sodium_init gives 0 on the first start, 1 when already started and -1 on failure. The
    // outcome is kept, so a failed start is not tried again.
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

// The lines of a small text file; a final newline ends the last line, and a
// carriage return before a newline is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b"; an empty
    // line in the middle counts as a line.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Exactly `size` bytes of base64, or nothing.
bool decode_exactly(std::string_view text, unsigned char* out, std::size_t size) {
    // A wrong length leaves `out` untouched, and the caller's buffer is never overrun.
    auto bytes = decode_base64(text);
    if (!bytes || bytes->size() != size) return false;
    std::memcpy(out, bytes->data(), size);
    return true;
}

bool verify_detached(const unsigned char* signature, std::string_view message, const PublicKey& key) {
    return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.key.data()) == 0;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    if (!sodium_ready()) return fail("The signature library could not start.");
    // libsodium's decoder reads some bytes above 0x7f as letters, so the
    // alphabet is checked here first.
    const auto base64_char = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=';
    };
    if (!std::ranges::all_of(text, base64_char)) return fail("The text is not standard base64.");
    // Four characters carry three bytes, and the extra three cover a remainder: 56 characters get
    // room for 45 bytes and decode to at most 42.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder reports success even when it stops early, so `end` must be
    // compared too. "QQ==QQ==" stops after the first four characters and is refused.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return fail("The text is not standard base64.");
    out.resize(length);
    return out;
}

Result<PublicKey> read_public_key(std::string_view setting) {
    if (setting.empty()) return fail("This build has no update public key.");
    // The setting is a whole key file in base64, whose second line is base64 again; hence the two
    // decodings.
    auto file = decode_base64(setting);
    if (!file) return fail(bad_key);
    const auto lines = lines_of(*file);
    // Key line: "Ed", the key id, the Ed25519 key.
    std::array<unsigned char, 2 + 8 + 32> raw{};
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix) ||
        !decode_exactly(lines[1], raw.data(), raw.size()) || raw[0] != 'E' || raw[1] != 'd')
        return fail(bad_key);
    PublicKey key;
    std::copy_n(raw.begin() + 2, key.key_id.size(), key.key_id.begin());
    // The key starts at byte 10, after two bytes of kind and eight of key id.
    std::copy_n(raw.begin() + 10, key.key.size(), key.key.begin());
    return key;
}

Result<std::string> verify(std::string_view message, std::string_view signature_file, const PublicKey& key) {
    if (!sodium_ready()) return fail("The signature library could not start.");
    const auto lines = lines_of(signature_file);
    // Signature line: the kind ("Ed" legacy, "ED" pre-hashed), the key id, the signature.
    std::array<unsigned char, 2 + 8 + crypto_sign_BYTES> raw{};
    std::array<unsigned char, crypto_sign_BYTES> global{};
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix) ||
        !decode_exactly(lines[1], raw.data(), raw.size()) || !decode_exactly(lines[3], global.data(), global.size()))
        return fail(bad_signature);
    const bool prehashed = raw[0] == 'E' && raw[1] == 'D';
    if (!prehashed && !(raw[0] == 'E' && raw[1] == 'd')) return fail(bad_signature);
    // A matching id proves nothing by itself; it gives a clearer message than a failed signature
    // would.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), raw.begin() + 2))
        return fail("The update is signed with another key than this build trusts.");
    const unsigned char* signature = raw.data() + 10;

    bool valid = false;
    if (prehashed) {
        // The pre-hashed kind signs the 64-byte BLAKE2b digest of the message, not the message
        // itself, so the digest length must stay at the maximum.
        std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(message.data()),
                           message.size(), nullptr, 0);
        valid = verify_detached(signature, {reinterpret_cast<const char*>(digest.data()), digest.size()}, key);
    } else {
        valid = verify_detached(signature, message, key);
    }
    if (!valid) return fail("The update package does not match its signature.");

    // The trusted comment is signed together with the signature it follows.
    const std::string_view comment = lines[2].substr(trusted_prefix.size());
    // The signed text is the 64 raw signature bytes followed by the comment without its prefix.
    // This ties the comment to this package: one copied from another release's signature file
    // fails here.
    std::string signed_comment(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
    signed_comment += comment;
    if (!verify_detached(global.data(), signed_comment, key))
        return fail("The trusted comment of the update signature does not match its signature.");
    // Copied, because `comment` is a view into the caller's signature file.
    return std::string(comment);
}

}  // namespace updater
