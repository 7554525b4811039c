#include "desktop/gtk/services.hpp"

#include "context/context.hpp"
#include "desktop/gtk/web_window.hpp"
#include "glib_owned/owned.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <optional>
#include <string>

namespace desktop::gtk {

Result<void> GtkOpener::open_url(std::string_view url) {
    const std::string address(url);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error) != FALSE) return {};
    return fail("The address could not be opened: " + glib_owned::take_message(error, "no application opens it"));
}

namespace {

// The top right corner of the primary monitor, in physical pixels: where
// GNOME's top bar keeps its items. Its AppIndicator extension opens the menu
// on a click and never says where the item is.
std::optional<Rect> top_right_corner() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return std::nullopt;
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    return Rect{(geometry.x + geometry.width) * scale - 1, geometry.y * scale, 1, 1};
}

}  // namespace

Result<void> GtkPositioner::move_to_tray_center(Window& window) {
    auto* web = dynamic_cast<WebWindow*>(&window);
    if (web == nullptr) return fail("No monitor found for the window");
    // No host has said where its item is yet (a menu's entry asked for the popover).
    return main_.call<void>([web, item = tray_rect()]() -> Result<void> {
        const auto rect = item ? item : top_right_corner();
        if (!rect) return fail("Tray position not set");
        return web->move_to_tray_center(*rect);
    });
}

notify::freedesktop::Sender notification_sender() {
    const auto& identity = context::identity();
    std::shared_ptr<const Image> image;
    if (auto icon = context::default_window_icon()) image = std::make_shared<const Image>(std::move(*icon));
    return {std::string(identity.product_name), std::string(identity.identifier), std::move(image)};
}

}  // namespace desktop::gtk
