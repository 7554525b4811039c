#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

    // The client window whose title (_NET_WM_NAME) is exactly `title`,
    // whether a window manager has framed it or not.
    std::optional<unsigned long> find(const std::string& title);
    bool viewable(unsigned long window);
    std::optional<Geometry> geometry(unsigned long window);  // on the screen
    // Its place once it shows and has held still (a move or a resize may
    // follow a map): the same on three looks in a row. None when it never does
    // within `limit`.
    std::optional<Geometry> settled_geometry(unsigned long window,
                                             std::chrono::milliseconds limit = std::chrono::seconds(90));
    // Whether some other client holds the pointer, as the shown popover does
    // to hear of a click outside it.
    bool pointer_grabbed_elsewhere();
    // The viewable child windows, in stacking order.
    std::vector<unsigned long> children(unsigned long window);
    // What a window manager sends when the close button is pressed.
    void request_close(unsigned long window);
    // A left click at a point of the screen, through the XTEST extension;
    // `hold` is how long the button stays down, as a hand keeps it.
    void click(int x, int y, std::chrono::milliseconds hold = std::chrono::milliseconds(0));
    // Presses and releases the key `key_name` (an X keysym name such as
    // "Escape") through XTEST; it goes to the window with the keyboard focus.
    bool key(const std::string& key_name);
    // Whether the window shows more than one colour: something was painted.
    bool painted(unsigned long window);
    // The window's WM_CLASS: its instance name and its class name.
    std::optional<std::pair<std::string, std::string>> wm_class(unsigned long window);

    // What a window manager publishes: that it runs, and the work area.
    bool window_manager_running();
    std::optional<Geometry> work_area();
    // Takes or gives up the compositing manager's selection, which is how
    // clients learn that the screen is composited.
    void claim_compositing(bool claimed);
    // The text on the CLIPBOARD selection as UTF-8, asked of its owner as a
    // pasting client asks; none when no one owns it or it gives no text.
    std::optional<std::string> clipboard_text(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Takes the CLIPBOARD selection with nothing on it, as another
    // program's copy would, so what the app owned is gone.
    void take_clipboard();

private:
    // A window of this client's own, for the selections it takes or asks for.
    unsigned long own_window();

    _XDisplay* display_ = nullptr;
    unsigned long selection_window_ = 0;
};

}  // namespace gtk_test
