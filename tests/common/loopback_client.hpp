#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace testing_support {

// Which loopback address a client or a holder uses.
enum class Loopback { V4, V6 };  // 127.0.0.1, ::1

// Whether this system has an IPv6 loopback to bind.
bool has_ipv6_loopback();

// Plays a browser against a loopback port: sends `request` as it stands and
// returns everything the server wrote until it closed. None when nothing
// listens on the port.
std::optional<std::string> exchange(std::uint16_t port, const std::string& request, Loopback address = Loopback::V4);

// "GET <target> HTTP/1.1" with a Host header, as a browser sends it.
std::optional<std::string> http_get(std::uint16_t port, const std::string& target, Loopback address = Loopback::V4);

// Whether a listener could bind the port now on 127.0.0.1 and, where the
// system has it, on ::1.
bool port_is_free(std::uint16_t port);

// Polls port_is_free until it holds or `limit` passes.
bool port_frees_within(std::uint16_t port, std::chrono::milliseconds limit);
// For a port that must free at all: a loaded machine may take its time.
inline constexpr std::chrono::milliseconds port_patience{60'000};

// Holds a loopback port as another program would, until destroyed.
class PortHolder {
public:
    explicit PortHolder(std::uint16_t port, Loopback address = Loopback::V4);  // port 0: any free port
    ~PortHolder();
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    std::uint16_t port() const { return port_; }
    void release();

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Holds one free port on 127.0.0.1 and, where the system has it, on ::1, as
// a program listening on both would. A port free on one address may be in
// use on the other, by a listener or a connection of some other program.
class PortHolderOnBoth {
public:
    PortHolderOnBoth();
    std::uint16_t port() const { return v4_->port(); }
    void release();

private:
    std::unique_ptr<PortHolder> v4_;
    std::unique_ptr<PortHolder> v6_;
};

// A connection to 127.0.0.1:port that sends `text` (maybe nothing) and then
// just stays open, as an idle or stalled client does, until destroyed.
class IdleConnection {
public:
    explicit IdleConnection(std::uint16_t port, const std::string& text = "");
    ~IdleConnection();
    IdleConnection(const IdleConnection&) = delete;
    IdleConnection& operator=(const IdleConnection&) = delete;

private:
    int fd_ = -1;
};

}  // namespace testing_support
