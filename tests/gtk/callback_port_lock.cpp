/*
 * Holds an exclusive flock on a file named after the port, from construction until the descriptor
 * is closed.
 */
#include "gtk/callback_port_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace gtk_test {

CallbackPortLock::CallbackPortLock(int port) {
    const auto path = "/tmp/pelso-test-callback-" + std::to_string(port) + ".lock";
    const int lock = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return;
    int taken = 0;
    // A signal can interrupt the wait, so EINTR tries again; after other errors held() stays
    // false.
    while ((taken = flock(lock, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (taken != 0) {
        ::close(lock);
        return;
    }
    lock_ = lock;
}

CallbackPortLock::~CallbackPortLock() {
    if (lock_ >= 0) ::close(lock_);
}

}  // namespace gtk_test
