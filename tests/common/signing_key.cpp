/*
 * Makes key pairs and signatures by running the minisign command, trading data with it through
 * files in one folder. The constructor writes key.pub and key.sec there, and public_key_setting
 * and sign depend on them, so the folder must outlive the object's use. A command that fails ends
 * in an exception.
 */
#include "common/signing_key.hpp"

#include <sodium.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace updater_test {

namespace {

// The command's own output is thrown away, so the exception carries the command line to show which
// step failed.
void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string in_quotes(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string base64(std::string_view bytes) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    // The length includes the terminating NUL that libsodium writes: 3 bytes need 4 characters and
    // so a length of 5, cut back to 4 below.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

SigningKey::SigningKey(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    // -W makes a key without a password, so nothing waits for input; -f replaces a pair already in
    // the folder.
    run("minisign -G -f -W -p " + in_quotes(folder_ / "key.pub") + " -s " + in_quotes(folder_ / "key.sec"));
}

std::string SigningKey::public_key_setting() const { return base64(read_file(folder_ / "key.pub")); }

std::string SigningKey::sign(std::string_view bytes, bool legacy, const std::string& trusted_comment) const {
    // Shared by all keys in the process, so each call gets its own message and signature files,
    // even from several threads or with two keys in one folder.
    static std::atomic<int> next{0};
    const auto message = folder_ / ("message-" + std::to_string(next++));
    write_file(message, bytes);
    const std::filesystem::path signature = message.string() + ".minisig";
    run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " + in_quotes(folder_ / "key.sec") + " -m " +
        in_quotes(message) + " -x " + in_quotes(signature) + " -t '" + trusted_comment + "'");
    return read_file(signature);
}

}  // namespace updater_test
