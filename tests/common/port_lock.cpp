/*
 * Lets test processes take turns at fixed ports by locking, in one shared file, the byte whose
 * offset is the port number. A PortLock owns its open descriptor, and closing that drops the lock;
 * -1 means nothing is held.
 */
#include "common/port_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace testing_support {

namespace {

constexpr const char* lock_file = "/tmp/pelso-test-ports.lock";

}  // namespace

PortLock::PortLock(int port, bool wait) {
    const int file = ::open(lock_file, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) return;
    // Locks of the open file, not of the process: two in one process exclude each other too.
    struct flock byte{};
    byte.l_type = F_WRLCK;
    byte.l_whence = SEEK_SET;
    // Port 1455 locks byte 1455 alone, so other ports stay independent. The file may be empty, as
    // a lock can lie past its end.
    byte.l_start = port;
    byte.l_len = 1;
    int taken = 0;
    // A signal can interrupt the wait; only then is the lock asked for again.
    while ((taken = fcntl(file, wait ? F_OFD_SETLKW : F_OFD_SETLK, &byte)) != 0 && errno == EINTR) {
    }
    if (taken != 0) {
        ::close(file);
        return;
    }
    lock_ = file;
}

PortLock PortLock::wait_for(int port) { return PortLock(port, true); }
PortLock PortLock::take_if_free(int port) { return PortLock(port, false); }

// The source is left with -1, so its destructor does not close the descriptor now owned here.
PortLock::PortLock(PortLock&& other) noexcept : lock_(std::exchange(other.lock_, -1)) {}

PortLock& PortLock::operator=(PortLock&& other) noexcept {
    if (this != &other) {
        if (lock_ >= 0) ::close(lock_);
        lock_ = std::exchange(other.lock_, -1);
    }
    return *this;
}

PortLock::~PortLock() {
    if (lock_ >= 0) ::close(lock_);
}

CallbackPorts::CallbackPorts(std::initializer_list<int> ports) {
    std::vector<int> ordered(ports);
    // {54545, 1455} is locked as 1455, then 54545, whatever order the caller wrote.
    std::ranges::sort(ordered);
    for (const int port : ordered) locks_.push_back(PortLock::wait_for(port));
}

bool CallbackPorts::held() const {
    return std::ranges::all_of(locks_, [](const PortLock& lock) { return lock.held(); });
}

}  // namespace testing_support
