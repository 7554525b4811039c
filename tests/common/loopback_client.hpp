#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace testing_support {

// Plays a browser against a loopback port: sends `request` as it stands and
// returns everything the server wrote until it closed. None when nothing
// listens on the port.
std::optional<std::string> exchange(std::uint16_t port, const std::string& request);

// "GET <target> HTTP/1.1" with a Host header, as a browser sends it.
std::optional<std::string> http_get(std::uint16_t port, const std::string& target);

// Whether a listener could bind 127.0.0.1:port now.
bool port_is_free(std::uint16_t port);

// Polls port_is_free until it holds or `limit` passes.
bool port_frees_within(std::uint16_t port, std::chrono::milliseconds limit);
// For a port that must free at all: a loaded machine may take its time.
inline constexpr std::chrono::milliseconds port_patience{60'000};

// Holds 127.0.0.1:port as another program would, until destroyed.
class PortHolder {
public:
    explicit PortHolder(std::uint16_t port);  // 0: any free port
    ~PortHolder();
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    std::uint16_t port() const { return port_; }
    void release();

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace testing_support
