#pragma once

#include "desktop/gtk/main_thread.hpp"
#include "desktop/opener.hpp"
#include "desktop/positioner.hpp"
#include "notify/freedesktop.hpp"

namespace desktop::gtk {

// The desktop's default handler for the address (the browser for https).
class GtkOpener final : public Opener {
public:
    Result<void> open_url(std::string_view url) override;
};

// Places windows under the tray item, on the main thread.
class GtkPositioner final : public Positioner {
public:
    explicit GtkPositioner(MainThread& main) : main_(main) {}
    Result<void> move_to_tray_center(Window& window) override;

private:
    MainThread& main_;
};

// Notifications come from the product by its name, with its icon: the icon
// name a desktop's theme would know it by, and the built-in icon itself.
notify::freedesktop::Sender notification_sender();

}  // namespace desktop::gtk
