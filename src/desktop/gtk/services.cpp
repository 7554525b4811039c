#include "desktop/gtk/services.hpp"

#include "context/context.hpp"
#include "desktop/gtk/web_window.hpp"
#include "glib_owned/owned.hpp"
#include "support/file_mask.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>

namespace desktop::gtk {

namespace {

// Runs in the browser's process between fork and exec.
void restore_started_file_mask(gpointer) {
    if (const auto mask = support::started_file_mask()) ::umask(*mask);
}

// The scheme's handler started as the user's program: with the file-creation
// mask the app was started with, not the app's own owner-only one. None when
// no desktop entry handles the scheme.
std::optional<bool> launch_as_users_program(const std::string& address, GError** error) {
    gchar* scheme = g_uri_parse_scheme(address.c_str());
    if (scheme == nullptr) return std::nullopt;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme);
    g_free(scheme);
    if (handler == nullptr) return std::nullopt;
    std::optional<bool> launched;
    if (G_IS_DESKTOP_APP_INFO(handler)) {
        GList uris{const_cast<gchar*>(address.c_str()), nullptr, nullptr};
        launched = g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(handler), &uris, nullptr,
                                                             G_SPAWN_SEARCH_PATH, restore_started_file_mask, nullptr,
                                                             nullptr, nullptr, error) != FALSE;
    }
    g_object_unref(handler);
    return launched;
}

}  // namespace

Result<void> GtkOpener::open_url(std::string_view url) {
    const std::string address(url);
    GError* error = nullptr;
    const auto launched = launch_as_users_program(address, &error);
    const bool opened =
        launched ? *launched : g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error) != FALSE;
    if (opened) return {};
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
