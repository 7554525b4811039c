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

Result<void> GtkPositioner::move_to_tray_center(Window& window) {
    auto* web = dynamic_cast<WebWindow*>(&window);
    if (web == nullptr) return fail("No monitor found for the window");
    // From the host's point of the click that asked for it; a menu's entry
    // comes with none, and the panel found from the work area stands in.
    return main_.call<void>([web]() -> Result<void> { return web->move_to_tray_center(); });
}

notify::freedesktop::Sender notification_sender() {
    const auto& identity = context::identity();
    std::shared_ptr<const Image> image;
    if (auto icon = context::default_window_icon()) image = std::make_shared<const Image>(std::move(*icon));
    return {std::string(identity.product_name), std::string(identity.identifier), std::move(image)};
}

}  // namespace desktop::gtk
