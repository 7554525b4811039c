#pragma once

#include "support/result.hpp"

#include <string>

namespace desktop {

// A window of the app, found by its label. Every operation may be called from
// any thread; the backend carries it out on the main thread.
class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual bool is_visible() const = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> set_focus() = 0;
};

}  // namespace desktop
