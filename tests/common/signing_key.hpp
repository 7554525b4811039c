#pragma once

// A minisign key pair made by Debian's minisign for the test, and signatures
// made with it, so the packages the tests verify come from the real tool.

#include <filesystem>
#include <string>
#include <string_view>

namespace updater_test {

class SigningKey {
public:
    // Generates an unencrypted key pair in `folder` (created when missing).
    explicit SigningKey(const std::filesystem::path& folder);

    // The build setting's form: standard base64 of the public-key file.
    std::string public_key_setting() const;

    // The minisign signature file of `bytes`: pre-hashed, or legacy when asked.
    std::string sign(std::string_view bytes, bool legacy = false,
                     const std::string& trusted_comment = "timestamp:1750000000\tfile:pelso-quota") const;

private:
    std::filesystem::path folder_;
};

// Standard base64 with padding.
std::string base64(std::string_view bytes);

// The whole file as bytes; throws when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace updater_test
