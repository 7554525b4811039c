#pragma once

#include "desktop/gtk/titled_icon.hpp"
#include "desktop/image.hpp"
#include "desktop/popover_placement.hpp"
#include "desktop/tray_settings.hpp"
#include "support/result.hpp"

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop::gtk {

namespace sni {
struct ItemState;
}

// A host's Activate, as the backend reads it.
struct ItemActivation {
    ItemPoint point;
    std::string token;  // the host's XDG activation token for it; empty when it gave none
};

struct ItemOptions {
    // The item's Id, by which hosts remember it: the application identifier.
    std::string id;
    // The text colour of a dark or light panel from the desktop's theme, where known.
    std::function<std::optional<Rgb>(bool dark)> theme_text;
    // Each Activate, just before the settings' event handler hears of it.
    std::function<void(const ItemActivation&)> on_activation;
    // The launch-feedback sequence a host started with its activation token,
    // once the call that followed the token has been handled (or the next
    // token came first): a desktop shows it as a busy pointer until it ends.
    std::function<void(const std::string& id)> on_launch_done;
    // Each token a host provides, as it comes: before an Activate, and before
    // it opens the menu, whose entries may show a window.
    std::function<void(const std::string&)> on_token;
};

// The tray item as a StatusNotifierItem with a dbusmenu menu, exported on a
// session bus connection and registered with the StatusNotifierWatcher
// whenever one is on the bus. Hosts that show no label get the title drawn
// beside the icon in its pixmap. Use it only on the thread of the GLib main
// context that was the thread's default when it was created; the settings'
// handlers and `theme_text` are called there.
class StatusNotifier {
public:
    static constexpr const char* item_path = "/StatusNotifierItem";
    static constexpr const char* menu_path = "/StatusNotifierItem/Menu";

    static Result<std::unique_ptr<StatusNotifier>> create(GDBusConnection* bus, const TraySettings& settings,
                                                          ItemOptions options);
    ~StatusNotifier();
    StatusNotifier(const StatusNotifier&) = delete;
    StatusNotifier& operator=(const StatusNotifier&) = delete;

    // Also the label that Ayatana hosts show beside the icon.
    Result<void> set_title(std::string_view title);
    Result<void> set_icon(const TrayIcon& icon);
    // A hidden item gives up its bus name, which takes it off the watcher's
    // list; shown again it takes the name back and registers anew.
    Result<void> set_visible(bool visible);
    Result<void> set_menu(const std::vector<MenuEntry>& entries);
    Result<void> set_tooltip(std::string_view tooltip);

    // The well-known name the item owns: "org.kde.StatusNotifierItem-<pid>-1".
    const std::string& bus_name() const;

private:
    explicit StatusNotifier(std::unique_ptr<sni::ItemState> state);
    std::unique_ptr<sni::ItemState> state_;
};

}  // namespace desktop::gtk
