#pragma once

#include "common/temp_dir.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace sni_test {

struct ConnectionUnref {
    void operator()(GDBusConnection* bus) const noexcept;
};
// Closed and released on destruction.
using Connection = std::unique_ptr<GDBusConnection, ConnectionUnref>;

// A dbus-daemon of our own for the session bus, so no test touches the
// desktop's bus. It ends with this object, or with the test process; its
// socket is in a folder of its own, gone with it, as are the sockets and
// files of what it starts on demand.
class PrivateBus {
public:
    // The standard session configuration, or the given configuration file.
    explicit PrivateBus(const std::string& config_file = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start; `failure` then says why.
    const std::string& address() const { return address_; }
    const std::string& failure() const { return failure_; }

    // A new client connection, as a separate process would have.
    Connection connect() const;

private:
    testing_support::TempDir dir_;
    GSubprocess* daemon_ = nullptr;
    std::string address_;
    std::string failure_;
};

}  // namespace sni_test
