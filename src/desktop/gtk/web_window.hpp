#pragma once

#include "desktop/gtk/framework_call.hpp"
#include "desktop/gtk/input_shield.hpp"
#include "desktop/gtk/window_host.hpp"
#include "desktop/gtk/xwayland_work_area.hpp"
#include "desktop/positioner.hpp"
#include "desktop/window.hpp"
#include "desktop/window_settings.hpp"
#include "json/json.hpp"
#include "support/result.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace desktop::gtk {

// A GTK window holding one web view of the embedded page. The Window
// operations may be called from any thread; everything else is main-thread
// only. The host keeps every window it built alive while the loop runs.
class WebWindow final : public Window {
public:
    // `related`: a view whose web process the new view shares; none for the first.
    static Result<std::shared_ptr<WebWindow>> create(WindowHost& host, const WindowSettings& settings,
                                                     WebKitWebContext* context, WebKitWebView* related);
    ~WebWindow() override;
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    const std::string& label() const override { return settings_.label; }
    bool is_visible() const override { return visible_.load(); }
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> unminimize() override;
    Result<void> set_focus() override;

    // Main thread only from here on.
    const WindowSettings& settings() const { return settings_; }
    bool alive() const { return window_ != nullptr; }
    WebKitWebView* view() const { return view_; }

    void evaluate(const std::string& script);
    Result<void> set_size(int width, int height);
    Result<void> set_theme(std::optional<Theme> theme);
    Result<void> start_dragging();
    // As if the window's close button was pressed.
    Result<void> request_close();
    // Under the tray item the host named with the click that asked for it,
    // or at the tray's end of the panel where no click did.
    Result<void> move_to_tray_center();

    // Whether a point of the screen (logical pixels) lies on the window's frame.
    bool contains(double x_root, double y_root) const;

    // The screen's compositing changed: a see-through window takes the alpha
    // visual while it is composited and is opaque otherwise.
    void follow_compositing();
    // What the page learns of its window: {"os", "composited", "systemTitleBar", "nativeMaterial"}.
    json::Ordered platform_record() const;
    // Loads the page afresh, say after its web process ended.
    void reload_page();

private:
    struct Press {
        guint button = 1;
        int x_root = 0;
        int y_root = 0;
        guint32 time = 0;
    };

    WebWindow(WindowHost& host, WindowSettings settings);
    Result<void> build(WebKitWebContext* context, WebKitWebView* related);
    WebKitUserContentManager* make_content_manager();
    bool see_through() const;
    void choose_visual();
    void apply_size_limits();
    void fit_first_size();
    void fix_size(int width, int height);
    void connect_signals();
    void disconnect_signals();

    Result<void> do_show();
    Result<void> do_hide();
    Result<void> when_alive(const char* what) const;

    // The popover's outside-click rule: a pointer grab while it shows, or,
    // where no grab can be had, losing the focus.
    void connect_popover_signals();
    void grab_pointer(int attempts_left);
    void release_pointer();
    // A window manager that refused the popover the focus while it was busy
    // (GNOME's overview) is asked again until it gives it.
    void ask_for_focus_again(int attempts_left);
    void stop_asking_for_focus();

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_visible(GObject*, GParamSpec*, gpointer self);
    static void on_pressed(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer self);
    static void on_released(GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer self);
    static gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_unmap_event(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_in(GtkWidget* widget, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget* widget, GdkEvent*, gpointer self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean on_grab_broken(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
    // Under XWayland, where the grab misses clicks on the shell.
    void cover_shield();
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_loading(GObject*, GParamSpec*, gpointer self);
    static void on_title(GObject* view, GParamSpec*, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self);

    WindowHost& host_;
    WindowSettings settings_;  // its minimum lowered on a screen too small for it
    GtkWindow* window_ = nullptr;  // null once destroyed
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;  // owned
    GtkGesture* presses_ = nullptr;                 // owned: GTK 3 widgets do not keep their gestures
    std::atomic<bool> visible_ = false;
    std::optional<Press> last_press_;
    Result<void> place(const std::optional<ItemPoint>& point, int width, int height);  // a size in logical pixels
    void follow_monitor_scale(GdkMonitor* monitor);  // made anew while hidden when the output's scale changed
    bool layer_ = false;  // a layer-shell surface, not a toplevel
    std::optional<Theme> theme_;
    // The host's point this window was last placed from (none: the panel's
    // tray end): a size the page asks for later is placed again from there.
    std::optional<std::optional<ItemPoint>> placed_from_;
    // The height the page last asked for, before the room beside the panel cut it.
    std::optional<int> asked_height_;
    // The XWayland work area read when this showing began: the page's resizes
    // place the layer popover again, and each read is a connection of its own.
    std::optional<std::optional<XwaylandWorkArea>> shown_work_area_;
    bool grabbed_ = false;
    bool focus_armed_ = false;  // the popover has had the focus in this showing
    bool hide_on_release_ = false;  // a press outside the popover came through its grab
    guint grab_retry_ = 0;
    guint focus_retry_ = 0;
    int dropped_loads_ = 0;  // page loads in a row that ended before the page came
    unsigned long active_when_shown_ = 0;  // the X window that was active as the popover mapped
    std::unique_ptr<InputShield> shield_;  // made the first time it is needed
};

}  // namespace desktop::gtk
