#pragma once

#include "desktop/gtk/main_thread.hpp"
#include "desktop/popover_placement.hpp"

#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace desktop::gtk {

class WebWindow;
class WaylandActivation;

// What a window asks of the app that owns it. Called on the main thread.
class WindowHost {
public:
    virtual ~WindowHost() = default;

    virtual MainThread& main_thread() = 0;
    virtual GtkApplication* application() = 0;
    virtual const std::string& application_id() const = 0;

    // The window's close button or the page asked to close: true keeps the window.
    virtual bool close_requested(WebWindow& window) = 0;
    // The GTK window is gone for good.
    virtual void destroyed(WebWindow& window) = 0;
    // One call of the page's interface, to be answered through `reply`.
    virtual void page_message(WebWindow& window, JSCValue* message, WebKitScriptMessageReply* reply) = 0;
    // The view starts loading a page: the old page's listeners are gone.
    virtual void page_loading(WebWindow& window) = 0;
    // The view's web process ended (crashed, killed, out of memory): its page is gone.
    virtual void page_ended(WebWindow& window) = 0;
    // A mouse button went down in a window that is not a popover.
    virtual void pressed(WebWindow& window) = 0;
    // The page asked for a new window showing `url`; the view itself shows none.
    virtual void new_window_requested(WebWindow& window, std::string_view url) = 0;
    // The point of the tray host's last Activate, as the host meant it, once:
    // none before the first and none once a placement has used it (a menu's
    // entry comes with no point), except a bar's, which tells only its
    // configuration and stays true.
    virtual std::optional<ItemPoint> take_tray_point() = 0;
    // The activation token the tray's host gave last (before an Activate or
    // before it opened the menu), once; empty when there is none.
    virtual std::string take_activation_token() = 0;
    // XDG activation on a Wayland display; null elsewhere.
    virtual WaylandActivation* wayland_activation() = 0;
    // Before a call that waits on the display (GTK's own raising on
    // Wayland): ends the app when its connection is gone, so that the call
    // never spins on it. False while the display is there.
    virtual bool end_if_display_lost() = 0;
};

}  // namespace desktop::gtk
