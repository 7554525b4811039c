#pragma once

#include <optional>
#include <string>
#include <utility>

struct _XDisplay;

namespace gtk_test {

// What the tests see of the app's windows, as another X client sees them.
class XClient {
public:
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };

    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool connected() const { return display_ != nullptr; }

    // The top-level window whose title (_NET_WM_NAME) is exactly `title`.
    std::optional<unsigned long> find(const std::string& title);
    bool viewable(unsigned long window);
    std::optional<Geometry> geometry(unsigned long window);  // on the screen
    // What a window manager sends when the close button is pressed.
    void request_close(unsigned long window);
    // A left click at a point of the screen, through the XTEST extension.
    void click(int x, int y);
    // Whether the window shows more than one colour: something was painted.
    bool painted(unsigned long window);
    // The window's WM_CLASS: its instance name and its class name.
    std::optional<std::pair<std::string, std::string>> wm_class(unsigned long window);

private:
    _XDisplay* display_ = nullptr;
};

}  // namespace gtk_test
