#pragma once

#include "net/http_client.hpp"
#include "support/result.hpp"

#include <filesystem>
#include <string>

namespace updater {

// What the build and the running process give the self-update facility.
struct Settings {
    std::string host;        // base URL of the update distribution host; empty in a build without one
    std::string public_key;  // the build's minisign public key (base64 of the key file)
    std::string current_version;
    std::filesystem::path executable;  // the file an update replaces: the running executable
    std::string target = "linux";
    std::string arch;  // this build's processor architecture ("x86_64", "aarch64" ...)
};

// The processor architecture this build runs on, as the feed names it.
std::string build_arch();

// The facility's client: the system's trust store, redirects followed, no
// overall time limit of practical size but a failure when the transfer stalls.
Result<net::HttpClient> update_client();

// "pelso-quota-updater/<version>".
std::string user_agent(const Settings& settings);

}  // namespace updater
