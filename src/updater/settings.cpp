/*
 * Supplies the self-update with an architecture name picked by compiler macros, an HTTP client
 * with set limits and an agent string made from the given version.
 */
#include "updater/settings.hpp"

#include <chrono>

namespace updater {

namespace {

// A slow link still brings a package in hours; a dead one fails within a minute.
constexpr auto transfer_limit = std::chrono::hours(6);
constexpr auto stall_limit = std::chrono::seconds(60);

}  // namespace

std::string build_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__arm__)
    // Stands for every 32-bit ARM build, whatever its architecture level.
    return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
    // A 32-bit RISC-V build ends here too, since the branch above asks for 64-bit registers.
    return "unknown";
#endif
}

Result<net::HttpClient> update_client() {
    return net::HttpClient::create({.total_timeout = transfer_limit,
                                    .max_redirects = 10,
                                    .trust = net::Trust::System,
                                    .max_body_bytes = 1u << 20,
                                    .stall_timeout = stall_limit});
}

std::string user_agent(const Settings& settings) { return "pelso-quota-updater/" + settings.current_version; }

}  // namespace updater
