#pragma once

#include "desktop/positioner.hpp"

#include <gtk/gtk.h>

#include <optional>

namespace desktop::gtk {

// A monitor and the part of it windows may use, in GDK's logical pixels.
struct MonitorArea {
    GdkMonitor* handle = nullptr;
    Rect monitor;
    Rect work_area;
};

// The monitor holding a point of the screen (logical pixels; the nearest
// monitor when none holds it). Its work area is GDK's, which comes from the
// window manager; a session without one has no such record, so there the
// panels' own struts say what they reserve.
std::optional<MonitorArea> monitor_area_at(GdkDisplay* display, const Point& point);

// The same for a monitor GDK gave.
MonitorArea area_of_monitor(GdkDisplay* display, GdkMonitor* monitor);

// The primary monitor, else the first; null when there is none.
GdkMonitor* main_monitor(GdkDisplay* display);

}  // namespace desktop::gtk
