/*
 * Every setter packs its arguments into a closure, hands it to MainThread::call and returns the
 * Result that comes back, so the StatusNotifier's own answer reaches the caller. The item is owned
 * here, but its setters are called only inside those closures.
 */
#include "desktop/gtk/gtk_tray.hpp"

#include <string>

namespace desktop::gtk {

GtkTray::GtkTray(MainThread& main, std::unique_ptr<StatusNotifier> item) : main_(main), item_(std::move(item)) {}

GtkTray::~GtkTray() {
    // The item lives on the main context; elsewhere it is left to the process's end.
    if (!main_.is_current()) (void)item_.release();
}

// The title is copied into the closure, which then never reads the caller's buffer.
Result<void> GtkTray::set_title(std::string_view title) {
    return main_.call<void>([this, title = std::string(title)] { return item_->set_title(title); });
}

Result<void> GtkTray::set_icon(const TrayIcon& icon) {
    return main_.call<void>([this, icon] { return item_->set_icon(icon); });
}

Result<void> GtkTray::set_visible(bool visible) {
    return main_.call<void>([this, visible] { return item_->set_visible(visible); });
}

Result<void> GtkTray::set_menu(const std::vector<MenuEntry>& entries) {
    return main_.call<void>([this, entries] { return item_->set_menu(entries); });
}

Result<void> GtkTray::set_tooltip(std::string_view tooltip) {
    return main_.call<void>([this, tooltip = std::string(tooltip)] { return item_->set_tooltip(tooltip); });
}

}  // namespace desktop::gtk
