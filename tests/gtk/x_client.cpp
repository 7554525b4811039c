/*
 * Looks at and drives an X display from outside the app, over a connection of its own. Windows are
 * found by title in the window tree, and the ids returned are what the other methods take. Since a
 * window may vanish between two requests, failed requests are reported as empty or false results
 * instead of ending the process. Input goes through the XTest extension, and the selection methods
 * share one hidden window, made when first needed.
 */
#include "gtk/x_client.hpp"

#include "gtk/app_process.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>
#include <vector>

namespace gtk_test {

namespace {

// Empty when the window has no such property or it is of another type. The length of 1024 counts
// 32-bit units, so at most 4096 bytes of a title are read.
std::string utf8_title(Display* display, Window window) {
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return title;
}

// GDK's hidden group leader carries the app's name too; it names itself as
// its group's leader, real windows name it.
bool is_group_leader(Display* display, Window window) {
    const Atom leader = XInternAtom(display, "WM_CLIENT_LEADER", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool self = false;
    if (XGetWindowProperty(display, window, leader, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && count == 1 && format == 32) {
        // Xlib hands out format 32 data as an array of longs, 8 bytes each on 64-bit Linux, so
        // reading it as 32-bit integers would go wrong there.
        self = *reinterpret_cast<const unsigned long*>(data) == window;
    }
    if (data != nullptr) XFree(data);
    return self;
}

// Accepts any property type because the callers differ: `_NET_WORKAREA` holds cardinals,
// `_NET_SUPPORTING_WM_CHECK` a window id. A missing property gives an empty list.
std::vector<long> cardinals(Display* display, Window window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

// A window that is gone gives an empty list, the same as one without children.
std::vector<Window> child_windows(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return found;
    found.assign(children, children + count);
    if (children != nullptr) XFree(children);
    return found;
}

// Searches depth first and through all levels, since a window manager puts an application's window
// inside a frame of its own, where it is no direct child of the root.
std::optional<Window> find_below(Display* display, Window window, const std::string& title) {
    for (const Window child : child_windows(display, window)) {
        if (utf8_title(display, child) == title && !is_group_leader(display, child)) return child;
        if (auto found = find_below(display, child, title)) return found;
    }
    return std::nullopt;
}

}  // namespace

XClient::XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // Windows come and go while we look: a vanished one is no failure.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

XClient::~XClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

std::optional<unsigned long> XClient::find(const std::string& title) {
    return find_below(display_, DefaultRootWindow(display_), title);
}

// Keeps the order of XQueryTree, bottom of the stack first, and leaves out children that are not
// viewable.
std::vector<unsigned long> XClient::children(unsigned long window) {
    std::vector<unsigned long> shown;
    for (const Window child : child_windows(display_, window))
        if (viewable(child)) shown.push_back(child);
    return shown;
}

// IsViewable also requires every ancestor to be mapped, so a mapped window inside an unmapped
// frame does not count.
bool XClient::viewable(unsigned long window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

std::optional<XClient::Geometry> XClient::geometry(unsigned long window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes' own x and y are relative to the parent, which may be a frame. A window at
    // 4,24 in a borderless frame at 100,50 comes out as 104,74.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return Geometry{x, y, attributes.width, attributes.height};
}

// Needs three alike looks in a row, about 30 ms apart. The first leaves `same` at 0, the second
// makes it 1, the third 2, and 2 + 1 reaches `looks`. A change of place or size, or a look at
// which the window is not viewable, starts the count again.
std::optional<XClient::Geometry> XClient::settled_geometry(unsigned long window, std::chrono::milliseconds limit) {
    constexpr int looks = 3;
    std::optional<Geometry> last;
    int same = 0;
    const bool settled = wait_until([&] {
        const auto now = viewable(window) ? geometry(window) : std::nullopt;
        const bool unchanged = now && last && now->x == last->x && now->y == last->y && now->width == last->width &&
                               now->height == last->height;
        same = unchanged ? same + 1 : 0;
        last = now;
        if (same + 1 >= looks) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return false;
    }, limit);
    return settled ? last : std::nullopt;
}

bool XClient::pointer_grabbed_elsewhere() {
    // Asking for the grab is the only way to learn of another's: given it,
    // this client lets go at once.
    const int status = XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (status == GrabSuccess) XUngrabPointer(display_, CurrentTime);
    XFlush(display_);
    // Other refusals, such as a frozen pointer, do not count as a grab by someone else.
    return status == AlreadyGrabbed;
}

// Sends the message a window manager would send for its close button, straight to the window, so
// it works without one running. It only asks: the application decides whether to hide, close or
// stay.
void XClient::request_close(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

void XClient::click(int x, int y, std::chrono::milliseconds hold) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    // Flushed before the sleep, or press and release would reach the server together and the hold
    // would be lost.
    XFlush(display_);
    std::this_thread::sleep_for(hold);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
}

// Takes a keysym name such as "Escape"; false when the name is unknown or no key carries the
// symbol. No modifier is pressed, so "A" types what its key gives without Shift.
bool XClient::key(const std::string& key_name) {
    const KeySym symbol = XStringToKeysym(key_name.c_str());
    if (symbol == NoSymbol) return false;
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    if (code == 0) return false;
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
    return true;
}

// Counts a window as painted once it shows more than one colour. Each third pixel in both
// directions is compared with the top left one: a 440 by 120 window takes at most 147 x 40 = 5880
// looks.
bool XClient::painted(unsigned long window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0 || attributes.map_state != IsViewable) return false;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool varies = false;
    for (int y = 0; y < attributes.height && !varies; y += 3)
        for (int x = 0; x < attributes.width && !varies; x += 3) varies = XGetPixel(image, x, y) != first;
    XDestroyImage(image);
    return varies;
}

std::optional<std::pair<std::string, std::string>> XClient::wm_class(unsigned long window) {
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint) == 0) return std::nullopt;
    std::pair<std::string, std::string> names{hint.res_name != nullptr ? hint.res_name : "",
                                              hint.res_class != nullptr ? hint.res_class : ""};
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return names;
}

bool XClient::window_manager_running() {
    return !cardinals(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK").empty();
}

std::optional<XClient::Geometry> XClient::work_area() {
    const auto values = cardinals(display_, DefaultRootWindow(display_), "_NET_WORKAREA");
    // The property holds four numbers for each virtual desktop; the first four belong to the first
    // desktop.
    if (values.size() < 4) return std::nullopt;
    return Geometry{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                    static_cast<int>(values[3])};
}

// Owning this selection, `_NET_WM_CM_S0` on screen 0, is how a compositor announces itself, so
// programs see one without any compositing being done. Setting the owner to None withdraws it.
void XClient::claim_compositing(bool claimed) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
    XSetSelectionOwner(display_, XInternAtom(display_, name.c_str(), False), claimed ? own_window() : None,
                       CurrentTime);
    XFlush(display_);
}

// Never mapped, so it does not show on the screen; it exists because a selection needs a window as
// its owner or requestor.
unsigned long XClient::own_window() {
    if (selection_window_ == 0)
        selection_window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, 0, 0);
    return selection_window_;
}

void XClient::take_clipboard() {
    XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), own_window(), CurrentTime);
    XFlush(display_);
}

std::optional<std::string> XClient::clipboard_text(std::chrono::milliseconds limit) {
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    const Window owner = XGetSelectionOwner(display_, clipboard);
    // The call to `own_window()` also makes sure that `selection_window_` exists for the request
    // below. If this client owned the clipboard, it would wait for an answer from itself.
    if (owner == None || owner == own_window()) return std::nullopt;
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom into = XInternAtom(display_, "PELSO_TEST_PASTE", False);
    XConvertSelection(display_, clipboard, utf8, into, selection_window_, CurrentTime);
    XFlush(display_);
    // The owner answers with a SelectionNotify, which needs no event mask.
    XEvent event{};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls because a blocking wait would never end if the owner did not answer.
    while (XCheckTypedWindowEvent(display_, selection_window_, SelectionNotify, &event) == False) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The owner answers with no property when it cannot give the text as UTF-8.
    if (event.xselection.property == None) return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> text;
    // Deletes the property once it is read in full, so the next paste starts without it. Up to
    // 65536 units of 4 bytes, 262144 bytes, are read. A transfer in pieces announces itself with
    // format 32 and so yields nothing.
    if (XGetWindowProperty(display_, selection_window_, into, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 8) {
        text.emplace(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return text;
}

}  // namespace gtk_test
