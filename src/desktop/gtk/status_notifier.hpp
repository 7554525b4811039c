#pragma once

#include "desktop/image.hpp"
#include "desktop/tray_settings.hpp"
#include "support/result.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace desktop::gtk {

namespace sni {
struct ItemState;
}

// The tray item as a StatusNotifierItem with a dbusmenu menu, exported on a
// session bus connection and registered with the StatusNotifierWatcher
// whenever one is on the bus. Use it only on the thread of the GLib main
// context that was the thread's default when it was created; the settings'
// handlers are called there.
class StatusNotifier {
public:
    static constexpr const char* item_path = "/StatusNotifierItem";
    static constexpr const char* menu_path = "/StatusNotifierItem/Menu";

    static Result<std::unique_ptr<StatusNotifier>> create(GDBusConnection* bus,
                                                          const TraySettings& settings);
    ~StatusNotifier();
    StatusNotifier(const StatusNotifier&) = delete;
    StatusNotifier& operator=(const StatusNotifier&) = delete;

    // Also the label that Ayatana hosts show beside the icon.
    Result<void> set_title(std::string_view title);
    Result<void> set_icon(const TrayIcon& icon);
    // A hidden item stays exported with the status "Passive".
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
