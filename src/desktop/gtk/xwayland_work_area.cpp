/*
 * Reads one desktop's usable rectangle from the X root window. The current desktop's number is
 * fetched first, since it picks which group of four values in the work area list applies; that
 * group is then checked for length and range before it is narrowed to 32 bits. An unreadable
 * desktop number falls back to desktop 0, while other failures give no result.
 */
#include "desktop/gtk/xwayland_work_area.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

namespace desktop::gtk {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

struct PropertyFree {
    void operator()(unsigned char* data) const { XFree(data); }
};

// The root's CARDINAL list `name`: its items, or none.
std::unique_ptr<unsigned char, PropertyFree> cardinals(Display* display, const char* name, unsigned long& count) {
    Atom type = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    count = 0;
    // True asks only for an existing atom, so a name nobody has interned gives None and is not
    // created.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None || XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1024, False, XA_CARDINAL,
                                           &type, &format, &count, &after, &data) != Success)
        return nullptr;
    std::unique_ptr<unsigned char, PropertyFree> owned(data);
    // Zeroing the count makes a property of another type or width look empty, so callers need only
    // test the count before reading.
    if (type != XA_CARDINAL || format != 32) count = 0;
    return owned;
}

}  // namespace

std::optional<XwaylandWorkArea> xwayland_work_area() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return std::nullopt;
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name));
    if (!display) return std::nullopt;
    unsigned long desktops = 0;
    const auto current = cardinals(display.get(), "_NET_CURRENT_DESKTOP", desktops);
    // Format 32 items come as longs, whatever the wire size.
    const unsigned long desktop = desktops == 1 ? *reinterpret_cast<const unsigned long*>(current.get()) : 0;
    unsigned long count = 0;
    const auto areas = cardinals(display.get(), "_NET_WORKAREA", count);
    // The bound on desktop keeps the multiplication from wrapping. Desktop 1 needs at least 8
    // items, as its rectangle is items 4 to 7.
    if (desktop > 1024 || count < 4 * (desktop + 1)) return std::nullopt;
    const auto* area = reinterpret_cast<const unsigned long*>(areas.get()) + 4 * desktop;
    // Values up to 2^30 pass the 32-bit casts below unchanged.
    if (area[2] == 0 || area[3] == 0 || area[0] > 1u << 30 || area[1] > 1u << 30 || area[2] > 1u << 30 ||
        area[3] > 1u << 30)
        return std::nullopt;
    Screen* screen = DefaultScreenOfDisplay(display.get());
    return XwaylandWorkArea{{static_cast<std::int32_t>(area[0]), static_cast<std::int32_t>(area[1]),
                             static_cast<std::int32_t>(area[2]), static_cast<std::int32_t>(area[3])},
                            {WidthOfScreen(screen), HeightOfScreen(screen)}};
}

}  // namespace desktop::gtk
