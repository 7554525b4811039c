#pragma once

#include "desktop/app.hpp"
#include "json/json.hpp"
#include "support/result.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace desktop {

// Runs one of the app's own commands and answers it exactly once, from any thread.
using CommandRunner = std::function<void(App& app, const std::string& name, json::Value args,
                                         std::function<void(Result<json::Ordered>)> respond)>;

// A desktop as the program's entry drives it: the App the core talks to, plus
// what only the entry needs (the page's commands, the main loop, a failure
// that ends the program).
class Backend : public App {
public:
    // Where the page's calls of the app's own commands go; set before run().
    virtual void set_commands(CommandRunner commands) = 0;
    // Runs the main loop; `ready` runs once on the main thread when it is up
    // (a backend may end without it: a second instance only wakes the first).
    // Returns the status given to exit().
    virtual int run(std::function<void()> ready) = 0;
    // What must happen before the process ends outside the loop, as when
    // the display is lost while the loop cannot return: it runs once, on any
    // thread, and the process then exits with status 1. Set before run(). A
    // backend whose display cannot go never calls it.
    virtual void set_ending(std::function<void()> ending) { (void)ending; }
    // Tells a person who may not read standard error why the program cannot
    // go on; returns once it has been seen. Main thread only.
    virtual void show_failure(std::string_view heading, std::string_view details) = 0;
};

}  // namespace desktop
