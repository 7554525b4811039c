#pragma once

#include <gio/gio.h>

#include <string>

namespace gtk_test {

// An X server of our own on a free display number, ended with this object
// (or with the test process).
class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", or empty when the server did not start; `failure` then says why.
    const std::string& display() const { return display_; }
    const std::string& failure() const { return failure_; }

    static constexpr int width = 1280;
    static constexpr int height = 800;

private:
    GSubprocess* server_ = nullptr;
    std::string display_;
    std::string failure_;
};

}  // namespace gtk_test
