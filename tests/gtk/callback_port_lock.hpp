#pragma once

// The providers' sign-in callbacks listen on fixed ports of this machine
// (Claude 54545, Codex 1455): a test that signs in holds the port's lock for
// its whole run, so tests running side by side take turns instead of
// finding the port busy.
namespace gtk_test {

class CallbackPortLock {
public:
    // Waits until no other test holds `port`.
    explicit CallbackPortLock(int port);
    ~CallbackPortLock();
    CallbackPortLock(const CallbackPortLock&) = delete;
    CallbackPortLock& operator=(const CallbackPortLock&) = delete;

    bool held() const { return lock_ >= 0; }

private:
    int lock_ = -1;
};

}  // namespace gtk_test
