#pragma once

#include "desktop/gtk/main_thread.hpp"
#include "desktop/gtk/status_notifier.hpp"
#include "desktop/tray.hpp"

#include <memory>

namespace desktop::gtk {

// The tray item for the core: callable from any thread, carried out by the
// StatusNotifier on the main thread.
class GtkTray final : public Tray {
public:
    GtkTray(MainThread& main, std::unique_ptr<StatusNotifier> item);
    ~GtkTray() override;
    GtkTray(const GtkTray&) = delete;
    GtkTray& operator=(const GtkTray&) = delete;

    Result<void> set_title(std::string_view title) override;
    Result<void> set_icon(const TrayIcon& icon) override;
    Result<void> set_visible(bool visible) override;
    Result<void> set_menu(const std::vector<MenuEntry>& entries) override;
    Result<void> set_tooltip(std::string_view tooltip) override;

private:
    MainThread& main_;
    std::unique_ptr<StatusNotifier> item_;
};

}  // namespace desktop::gtk
