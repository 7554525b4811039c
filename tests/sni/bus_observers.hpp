#pragma once

#include "sni/main_loop.hpp"

#include <gio/gio.h>

#include <string>
#include <vector>

namespace sni_test {

// Whether a name has an owner, as another client sees it.
class NameWatch {
public:
    NameWatch(GDBusConnection* bus, const std::string& name);
    ~NameWatch();
    NameWatch(const NameWatch&) = delete;
    NameWatch& operator=(const NameWatch&) = delete;

    bool present() const { return present_; }

private:
    guint watch_ = 0;
    bool present_ = false;
};

// Every signal sent from one object path, in order of arrival.
class SignalRecorder {
public:
    struct Signal {
        std::string member;
        Variant parameters;
    };

    // Returns once the bus applies the subscription, so no later signal is missed.
    SignalRecorder(GDBusConnection* bus, const char* path);
    ~SignalRecorder();
    SignalRecorder(const SignalRecorder&) = delete;
    SignalRecorder& operator=(const SignalRecorder&) = delete;

    const std::vector<Signal>& signals() const { return signals_; }
    // The first signal named `member`, or nullptr.
    const Signal* find(const std::string& member) const;

private:
    GDBusConnection* bus_;
    guint subscription_ = 0;
    std::vector<Signal> signals_;
};

}  // namespace sni_test
