#pragma once

#include "desktop/gtk/main_thread.hpp"
#include "desktop/notifier.hpp"
#include "desktop/opener.hpp"
#include "desktop/positioner.hpp"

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

// A stand-in until desktop notifications are built: every request fails
// with a plain reason.
class NoNotifier final : public Notifier {
public:
    std::string permission_state() override { return "denied"; }
    Result<bool> request_permission() override;
    Result<void> notify(std::string_view title, std::string_view body) override;
};

}  // namespace desktop::gtk
