/*
 * Finds a monitor and its usable area in logical pixels. GDK's work area is the answer on a
 * display that is not X11, and on X11 where the root window carries _NET_WORKAREA. Otherwise the
 * struts of the viewable top-level windows are gathered and handed to work_area() with the monitor
 * in the X screen's pixels, and the result is scaled back down.
 */
#include "desktop/gtk/monitor_area.hpp"

#include "desktop/work_area.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <vector>

namespace desktop::gtk {

namespace {

// From GDK's units to the X screen's: at scale 2 a monitor of 1280x720 at 1920,0 becomes 2560x1440
// at 3840,0.
Rect physical(const GdkRectangle& logical, int scale) {
    return {logical.x * scale, logical.y * scale, logical.width * scale, logical.height * scale};
}

// The CARDINAL values of a window's property; empty when it has none.
std::vector<long> cardinals(Display* x, ::Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    // Reads up to 16 items, enough for the 12 of a partial strut. A missing property also returns
    // Success, with type None, so type and format are checked before the cast.
    if (XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 16, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && type == XA_CARDINAL && format == 32) {
        const auto* longs = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items over as longs
        values.assign(longs, longs + count);
    }
    // Freed outside the branch, since Xlib may hand over a buffer even when the type or format is
    // not the one wanted.
    if (data != nullptr) XFree(data);
    return values;
}

std::optional<Strut> strut_of(Display* x, ::Window window, int screen_width, int screen_height) {
    const auto partial = cardinals(x, window, "_NET_WM_STRUT_PARTIAL");
    const auto v = [&](std::size_t i) { return static_cast<std::int32_t>(partial[i]); };
    if (partial.size() >= 12)
        return Strut{v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11)};
    // The older form reserves along the whole edge.
    const auto whole = cardinals(x, window, "_NET_WM_STRUT");
    if (whole.size() < 4) return std::nullopt;
    const auto w = [&](std::size_t i) { return static_cast<std::int32_t>(whole[i]); };
    // This form has no start and end for its sides, so each gets the full span: on a 1920x1080
    // screen 0 to 1079 for left and right, 0 to 1919 for top and bottom.
    return Strut{w(0), w(1), w(2), w(3), 0, screen_height - 1, 0, screen_height - 1, 0, screen_width - 1,
                 0, screen_width - 1};
}

// The struts of the mapped top-level windows; with no window manager the
// panels are top-level themselves.
std::vector<Strut> struts_of_panels(Display* x, int screen_width, int screen_height) {
    std::vector<Strut> struts;
    ::Window root = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return struts;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // A window gone since the query gives 0 and is passed over; one that is not viewable is
        // left out, so a hidden panel reserves nothing.
        if (XGetWindowAttributes(x, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
        if (auto strut = strut_of(x, children[i], screen_width, screen_height)) struts.push_back(*strut);
    }
    if (children != nullptr) XFree(children);
    return struts;
}

Rect logical(const GdkRectangle& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

}  // namespace

MonitorArea area_of_monitor(GdkDisplay* display, GdkMonitor* monitor) {
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    MonitorArea area{monitor, logical(geometry), logical(work)};
    if (!GDK_IS_X11_DISPLAY(display)) return area;

    Display* x = GDK_DISPLAY_XDISPLAY(display);
    // A window manager publishes the work area, and GDK has read it.
    if (!cardinals(x, DefaultRootWindow(x), "_NET_WORKAREA").empty()) return area;
    const int screen_width = WidthOfScreen(DefaultScreenOfDisplay(x));
    const int screen_height = HeightOfScreen(DefaultScreenOfDisplay(x));
    // Windows may vanish while they are read.
    gdk_x11_display_error_trap_push(display);
    // Outside the trap, a BadWindow from these reads would reach GDK's X error handler, which ends
    // the process.
    const auto struts = struts_of_panels(x, screen_width, screen_height);
    gdk_x11_display_error_trap_pop_ignored(display);
    // The struts are in the X screen's pixels.
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    const Rect reserved = work_area(physical(geometry, scale), screen_width, screen_height, struts);
    // Back to logical pixels: 0,60 2560x1380 at scale 2 gives 0,30 1280x690. The division is
    // whole, so an odd value loses its half.
    area.work_area = {reserved.x / scale, reserved.y / scale, reserved.width / scale, reserved.height / scale};
    return area;
}

std::optional<MonitorArea> monitor_area_at(GdkDisplay* display, const Point& point) {
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, point.x, point.y);
    if (monitor == nullptr) return std::nullopt;
    return area_of_monitor(display, monitor);
}

GdkMonitor* main_monitor(GdkDisplay* display) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // GDK gives null when no monitor is marked primary; with no monitors at all, index 0 gives
    // null too.
    return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

}  // namespace desktop::gtk
