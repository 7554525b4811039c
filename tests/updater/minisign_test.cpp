#include "updater/minisign.hpp"

#include "common/temp_dir.hpp"
#include "common/signing_key.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using updater_test::base64;
using updater_test::SigningKey;

// The signature file's lines, to take apart and put together again.
std::vector<std::string> lines(const std::string& file) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The condition sets end, so the loop stops when no newline is left, and the line below picks
    // up a rest without one. "a\nb" and "a\nb\n" therefore give the same two lines.
    for (std::size_t end; (end = file.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(file.substr(start, end - start));
    if (start < file.size()) out.push_back(file.substr(start));
    return out;
}

// The last line gets its newline too, so an empty string at the end of the list becomes an extra
// empty line in the file.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& line : parts) out += line + "\n";
    return out;
}

class Minisign : public ::testing::Test {
protected:
    // The order matters: the signer keeps its files under dir, and key is read from the signer.
    testing_support::TempDir dir;
    SigningKey signer{dir / "key"};
    updater::PublicKey key = *updater::read_public_key(signer.public_key_setting());
    // The literal is split because E is a hex digit: "\x7fE" would be read as one longer escape.
    const std::string package = std::string("\x7f" "ELF", 4) + std::string(5000, 'p');
};

TEST_F(Minisign, AcceptsBothKindsOfSignatureByTheTrustedKey) {
    for (const bool legacy : {false, true}) {
        const auto signature = signer.sign(package, legacy);
        // The decoded line begins with two letters for the kind, and two base64 characters carry
        // the first 12 bits of them. "Ed", the legacy kind, starts with RW; "ED", the pre-hashed
        // one, starts with RU.
        EXPECT_EQ(lines(signature)[1].substr(0, 2), legacy ? "RW" : "RU") << "the kind the tool wrote";
        const auto verified = updater::verify(package, signature, key);
        ASSERT_TRUE(verified) << (legacy ? "legacy: " : "pre-hashed: ") << verified.error();
        EXPECT_EQ(*verified, "timestamp:1750000000\tfile:pelso-quota") << "the trusted comment";
    }
}

TEST_F(Minisign, RefusesAChangedPackageAnotherKeyAndAForgedComment) {
    const auto signature = signer.sign(package);
    SigningKey other(dir / "other");
    const auto other_signature = other.sign(package);

    // The other key's signature with our key id in it: the id alone proves nothing.
    auto forged = lines(other_signature);
    auto raw = *updater::decode_base64(forged[1]);
    const auto ours = *updater::decode_base64(lines(signature)[1]);
    // Bytes 0 and 1 are the kind, 2 to 9 the key id and the 64 after that the signature. With our
    // id in place the comparison of ids passes, and the signature itself has to fail.
    raw.replace(2, 8, ours.substr(2, 8));
    forged[1] = base64(raw);

    // The signature of the package stays valid here. Just the global signature can reveal the
    // change, hence the separate error text.
    auto changed_comment = lines(signature);
    changed_comment[2] = "trusted comment: timestamp:1750000000\tfile:something-else";

    std::string one_byte_changed = package;
    // Turns one 'p' (0x70) into 'q' (0x71) and keeps the length, so a check of the size alone
    // would miss it.
    one_byte_changed[2000] ^= 0x01;

    struct Case {
        const char* name;
        std::string message;
        std::string signature;
        std::string error;
    };
    // The key id is compared before the signature, which is why another key gets its own text
    // while the same key with our id pasted in gets the general one.
    for (const auto& c : std::vector<Case>{
             {"one byte changed", one_byte_changed, signature, "The update package does not match its signature."},
             {"one byte more", package + "x", signature, "The update package does not match its signature."},
             {"legacy, one byte changed", one_byte_changed, signer.sign(package, true),
              "The update package does not match its signature."},
             {"another key", package, other_signature,
              "The update is signed with another key than this build trusts."},
             {"another key under our key id", package, joined(forged),
              "The update package does not match its signature."},
             {"trusted comment changed", package, joined(changed_comment),
              "The trusted comment of the update signature does not match its signature."},
         }) {
        const auto verified = updater::verify(c.message, c.signature, key);
        ASSERT_FALSE(verified) << c.name;
        EXPECT_EQ(verified.error(), c.error) << c.name;
    }
}

TEST_F(Minisign, RefusesSignatureFilesOfAnotherForm) {
    const auto good = lines(signer.sign(package));
    auto unknown_kind = good;
    auto raw = *updater::decode_base64(good[1]);
    // The second letter of the kind is 'd' or 'D' in a valid signature; 'X' is neither.
    raw[1] = 'X';
    unknown_kind[1] = base64(raw);
    auto short_signature = good;
    short_signature[1] = base64(raw.substr(0, 40));
    auto no_trusted_prefix = good;
    no_trusted_prefix[2] = "timestamp:1";
    // A good file has four lines. Dropping the last leaves the trusted comment with nothing to
    // vouch for it.
    auto no_global = good;
    no_global.pop_back();
    auto extra_line = good;
    extra_line.push_back("");

    for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>>{
             {"empty", ""},
             {"unknown kind", joined(unknown_kind)},
             {"short signature", joined(short_signature)},
             {"trusted comment line missing its prefix", joined(no_trusted_prefix)},
             {"no global signature", joined(no_global)},
             {"a line too many", joined(extra_line)},
             {"not base64", "untrusted comment: x\n!!!!\ntrusted comment: y\n!!!!\n"}}) {
        const auto verified = updater::verify(package, file, key);
        ASSERT_FALSE(verified) << name;
        EXPECT_EQ(verified.error(), "The update signature is not a minisign signature.") << name;
    }
    // Line ends written on another system still read.
    std::string crlf;
    // The \r has to be taken off before checking: the trusted comment is signed, so a \r left at
    // its end would break the global signature.
    for (const auto& line : good) crlf += line + "\r\n";
    EXPECT_TRUE(updater::verify(package, crlf, key));
}

TEST_F(Minisign, ReadsOnlyTheBuildSettingsForm) {
    const auto file = updater_test::read_file(dir / "key" / "key.pub");
    const auto key_line = lines(file)[1];
    // The setting is the whole key file in base64; its length follows the key
    // id minisign writes in the comment, which has no fixed width.
    EXPECT_EQ(updater::decode_base64(signer.public_key_setting()).value_or(""), file);
    // Encodes the key file without its final byte, the newline, which must make no difference.
    EXPECT_TRUE(updater::read_public_key(base64(file.substr(0, file.size() - 1)))) << "without the last newline";

    // A minisign public key is marked "Ed". "ED" marks pre-hashed signatures and is refused on a
    // key.
    auto raw = *updater::decode_base64(key_line);
    raw[1] = 'D';
    // The bare key line is valid base64 but decodes to the raw key instead of the two-line file.
    // Encoding that line once more still lacks the comment line, so both are refused.
    for (const auto& [setting, error] : std::vector<std::pair<std::string, std::string>>{
             {"", "This build has no update public key."},
             {key_line, "The update public key of this build is not a minisign public key."},
             {base64(key_line), "The update public key of this build is not a minisign public key."},
             {base64("untrusted comment: k\n" + base64(raw) + "\n"),
              "The update public key of this build is not a minisign public key."},
             {"not base64 at all", "The update public key of this build is not a minisign public key."}}) {
        const auto read = updater::read_public_key(setting);
        ASSERT_FALSE(read) << setting;
        EXPECT_EQ(read.error(), error) << setting;
    }
}

}  // namespace

// The expected bytes of "AP8=" are 00 ff and need an explicit length, as a plain literal would end
// at the NUL. Missing padding, URL-safe letters, a trailing newline and a space inside are refused
// rather than skipped.
TEST(Base64, DecodesOnlyTheStandardAlphabetWithPadding) {
    for (const auto& [text, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"", ""}, {"AP8=", std::string("\x00\xff", 2)}, {"bWluaXNpZ24=", "minisign"}}) {
        const auto decoded = updater::decode_base64(text);
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_EQ(*decoded, bytes) << text;
    }
    // Bytes above 0x7f are no base64 letters, whatever libsodium's table
    // makes of them.
    for (const std::string text :
         {"AP8", "AP-_", "AP8=\n", "A P8=", "AP8gbWlua\x96\x96\x96\x96XNpZ24=", "\xc1\xc1\xc1\xc1"})
        EXPECT_FALSE(updater::decode_base64(text).has_value()) << text;
}
