/*
 * Works out the place a tray popover is positioned from, once for X11 and once for Wayland layer
 * surfaces. Both entry points join the monitors into one rectangle, bring the host's point to
 * GDK's logical pixels, clamp it onto that rectangle and then look up the monitor under it.
 * Without a point, the tray's end of the main monitor's panel stands in; a point inside a bar
 * passes through unconverted. An empty result means that no monitor or area was found.
 */
#include "desktop/gtk/popover_site.hpp"

#include "desktop/gtk/monitor_area.hpp"

#include <algorithm>
#include <cmath>

namespace desktop::gtk {

namespace {

Rect geometry_of(GdkMonitor* monitor) {
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    return {geometry.x, geometry.y, geometry.width, geometry.height};
}

// Every monitor together, in logical pixels.
std::optional<Rect> bounds_of(GdkDisplay* display) {
    // Grown edge by edge, since monitors may start left of or above 0: {0, 0, 1920, 1080} and
    // {1920, 0, 1280, 1024} give {0, 0, 3200, 1080}. Stays empty without monitors.
    std::optional<Rect> bounds;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        const Rect r = geometry_of(gdk_display_get_monitor(display, i));
        if (!bounds) {
            bounds = r;
            continue;
        }
        const int left = std::min(bounds->x, r.x);
        const int top = std::min(bounds->y, r.y);
        const int right = std::max(bounds->x + bounds->width, r.x + r.width);
        const int bottom = std::max(bounds->y + bounds->height, r.y + r.height);
        bounds = Rect{left, top, right - left, bottom - top};
    }
    return bounds;
}

// A point of the host's space in logical pixels, on the screen whatever it was.
Point divided(Point point, double scale, const Rect& bounds) {
    const auto axis = [scale](std::int32_t value, std::int32_t start, std::int32_t length) {
        // Floored, then kept on the last pixel inside: 3001 at scale 2 gives 1500, and 5000 at
        // scale 1 in a range of 1920 from 0 gives 1919. A length of 0 leaves just the start, so
        // clamp's upper limit never falls below its lower one.
        const double logical = std::floor(static_cast<double>(value) / scale);
        return static_cast<std::int32_t>(
            std::clamp(logical, static_cast<double>(start), static_cast<double>(start) + std::max(0, length - 1)));
    };
    return {axis(point.x, bounds.x, bounds.width), axis(point.y, bounds.y, bounds.height)};
}

Rect divided(const Rect& rect, double scale) {
    // Each value is rounded by itself to the nearest pixel, not floored: 1000 at 1.5 gives 667.
    const auto at = [scale](std::int32_t value) { return static_cast<std::int32_t>(std::lround(value / scale)); };
    return {at(rect.x), at(rect.y), at(rect.width), at(rect.height)};
}

// How many of the XWayland root's pixels make one logical pixel; 1 where it is no larger than the outputs.
double xwayland_scale(const XwaylandWorkArea& xwayland, const Rect& bounds) {
    // Guards the division below; a root of 2880 over outputs of 1920 gives 1.5.
    if (bounds.width <= 0) return 1;
    return std::max(1.0, static_cast<double>(xwayland.root.width) / bounds.width);
}

// The scale of the output a device-pixel point falls on.
int device_scale_at(GdkDisplay* display, Point point) {
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        const Rect r = geometry_of(monitor);
        // The point is tried in each monitor's own scale: 3000 at scale 2 is 1500, inside a
        // monitor 1920 wide from 0. The first match wins, and the right and bottom edges lie
        // outside.
        const Point p{point.x / scale, point.y / scale};
        if (p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height) return scale;
    }
    GdkMonitor* first = main_monitor(display);
    return first != nullptr ? std::max(1, gdk_monitor_get_scale_factor(first)) : 1;
}

}  // namespace

std::optional<PopoverSite> x11_popover_site(GdkDisplay* display, const std::optional<ItemPoint>& point, int scale) {
    const auto bounds = bounds_of(display);
    if (!bounds) return std::nullopt;
    if (!point) {
        GdkMonitor* monitor = main_monitor(display);
        if (monitor == nullptr) return std::nullopt;
        const MonitorArea area = area_of_monitor(display, monitor);
        return PopoverSite{{tray_end_of_panel(area.monitor, area.work_area)}, monitor, area.monitor, area.work_area};
    }
    ItemPoint item = *point;
    item.point = divided(point->point, std::max(1, scale), *bounds);
    // The point is logical from here on, so nothing later may divide it again.
    item.physical = false;
    const auto area = monitor_area_at(display, item.point);
    if (!area) return std::nullopt;
    return PopoverSite{item, area->handle, area->monitor, area->work_area};
}

std::optional<PopoverSite> layer_popover_site(GdkDisplay* display, const std::optional<ItemPoint>& point,
                                              const std::optional<XwaylandWorkArea>& xwayland) {
    const auto bounds = bounds_of(display);
    if (!bounds) return std::nullopt;
    const double root_scale = xwayland ? xwayland_scale(*xwayland, *bounds) : 1.0;
    const std::optional<Rect> work_area =
        xwayland ? std::optional<Rect>(divided(xwayland->area, root_scale)) : std::nullopt;
    if (!point) {
        GdkMonitor* monitor = main_monitor(display);
        if (monitor == nullptr) return std::nullopt;
        const Rect output = geometry_of(monitor);
        return PopoverSite{{tray_end_of_panel(output, work_area)}, monitor, output, work_area};
    }
    if (point->in_bar) {
        // Its point is inside the bar: the output is the compositor's choice, measured as the first.
        GdkMonitor* first = gdk_display_get_monitor(display, 0);
        if (first == nullptr) return std::nullopt;
        return PopoverSite{*point, nullptr, geometry_of(first), std::nullopt};
    }
    ItemPoint item = *point;
    // A logical point is only clamped. A device-pixel one takes the XWayland ratio, which can be
    // fractional, before its output's whole-number scale: 1500 at 1.5 gives 1000.
    const double scale = !point->physical ? 1.0
                         : root_scale > 1.0 ? root_scale
                                            : static_cast<double>(device_scale_at(display, point->point));
    item.point = divided(point->point, scale, *bounds);
    item.physical = false;
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, item.point.x, item.point.y);
    if (monitor == nullptr) return std::nullopt;
    return PopoverSite{item, monitor, geometry_of(monitor), work_area};
}

}  // namespace desktop::gtk
