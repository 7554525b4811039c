#pragma once

#include <initializer_list>
#include <vector>

namespace testing_support {

// A loopback port held among every test process of this machine: one byte
// of a lock file they all share, locked by this object until it ends (or the
// process does). That one file of a fixed name is all it leaves behind.
class PortLock {
public:
    // Waits until no other test holds `port`.
    static PortLock wait_for(int port);
    // Holds `port` if no other test does; else holds nothing.
    static PortLock take_if_free(int port);

    PortLock(PortLock&& other) noexcept;
    PortLock& operator=(PortLock&& other) noexcept;
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;
    ~PortLock();

    bool held() const { return lock_ >= 0; }

private:
    PortLock(int port, bool wait);
    int lock_ = -1;
};

// The providers' sign-in callbacks listen on fixed ports of this machine: a
// test that binds one holds its lock for its whole run, so tests of two runs
// side by side take turns instead of finding the port busy.
inline constexpr int claude_callback_port = 54545;
inline constexpr int codex_callback_port = 1455;

class CallbackPorts {
public:
    // Waits for each of `ports`, always in the same order, so two tests that
    // want both never wait for each other.
    explicit CallbackPorts(std::initializer_list<int> ports);

    bool held() const;

private:
    std::vector<PortLock> locks_;
};

}  // namespace testing_support
