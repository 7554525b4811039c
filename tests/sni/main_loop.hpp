#pragma once

#include "glib_owned/owned.hpp"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace sni_test {

using glib_owned::Variant;

// A value from its text form; empty when the text does not parse.
Variant parse(const char* text);
std::string print(GVariant* value);

// Iterates the default main context until `done` holds; `limit` only ends a
// hang, it is no expectation of speed. False when the limit ended it.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// A method call answered while the main context runs (the item answers on
// this same thread, so a blocking call would never be served).
struct Reply {
    Variant value;      // the reply's arguments as a tuple; empty on error
    std::string error;  // the D-Bus error's message
};
Reply call(GDBusConnection* bus, const std::string& destination, const char* path, const char* interface,
           const char* method, GVariant* parameters);

// org.freedesktop.DBus.Properties.Get; empty when it failed.
Variant property(GDBusConnection* bus, const std::string& destination, const char* path, const char* interface,
                 const char* name);

}  // namespace sni_test
