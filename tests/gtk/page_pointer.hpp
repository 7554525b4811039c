#pragma once

#include "gtk/loopback_session.hpp"
#include "support/result.hpp"

#include <string>

namespace gtk_test {

// One page of the app driven as a person drives it: a control is clicked at
// its centre with the X pointer on the window that shows the page (the
// inspector only reads where it is), and what the window shows is captured
// once the page has drawn its last change.
class PagePointer {
public:
    PagePointer(LoopbackSession& session, const char* url, unsigned long window)
        : session_(session), url_(url), window_(window) {}

    // Clicks the element `finder` (a script expression) once it is on screen.
    Result<void> click(const std::string& finder) const;
    // The button or menu entry named `name` (see button_named).
    Result<void> press(const std::string& name) const { return click(button_named(name)); }
    // Waits until `expression` is true in the page.
    bool shows(const std::string& expression) const { return session_.page_shows(url_, expression); }
    std::string run(const std::string& expression) const { return session_.run(url_, expression); }
    // Waits until every transition that ends has ended and two frames are
    // drawn after it: what a change sets going has finished.
    Result<void> settle() const;
    // The window as it shows, saved as `file` in the build folder.
    Result<void> shoot(const std::string& file) const;

private:
    LoopbackSession& session_;
    const char* url_;
    unsigned long window_;
};

}  // namespace gtk_test
