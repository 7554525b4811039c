#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace notify_test {

// One notification in dunst's history.
struct Seen {
    std::string app_name;
    std::string summary;
    std::string body;
    bool operator==(const Seen&) const = default;
};

// Debian's dunst on the given X display and bus, with its built-in settings;
// ended with this object.
class Dunst {
public:
    Dunst(const std::string& display, const std::string& bus_address);
    ~Dunst();
    Dunst(const Dunst&) = delete;
    Dunst& operator=(const Dunst&) = delete;

    // Empty once dunst serves the bus; else why not.
    const std::string& failure() const { return failure_; }

    // Every notification it received, newest first (`dunstctl history`, after
    // closing the ones on screen so that they are in it).
    std::vector<Seen> history() const;

private:
    std::string dunstctl(const char* command) const;

    const std::string bus_address_;
    GSubprocess* process_ = nullptr;
    std::string failure_;
};

}  // namespace notify_test
