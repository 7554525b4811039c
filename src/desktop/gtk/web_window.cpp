#include "desktop/gtk/web_window.hpp"

#include "desktop/gtk/activation_token.hpp"
#include "desktop/gtk/bridge_protocol.hpp"
#include "desktop/gtk/layer_popover.hpp"
#include "desktop/gtk/page_address.hpp"
#include "desktop/gtk/usable_area.hpp"
#include "desktop/popover_placement.hpp"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace desktop::gtk {

namespace {

WebKitSettings* page_settings() {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // A small page needs no GL compositor (see also make_desktop.cpp).
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifdef NDEBUG
    webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
    return settings;
}

// Only a compositor draws what lies behind a window: without one the
// transparent parts of an alpha window come out black.
GdkVisual* alpha_visual(GdkScreen* screen) {
    return gdk_screen_is_composited(screen) != FALSE ? gdk_screen_get_rgba_visual(screen) : nullptr;
}

}  // namespace

WebWindow::WebWindow(WindowHost& host, WindowSettings settings) : host_(host), settings_(std::move(settings)) {}

Result<std::shared_ptr<WebWindow>> WebWindow::create(WindowHost& host, const WindowSettings& settings,
                                                     WebKitWebContext* context, WebKitWebView* related) {
    std::shared_ptr<WebWindow> window(new WebWindow(host, settings));
    if (auto built = window->build(context, related); !built) return fail(built.error());
    return window;
}

WebWindow::~WebWindow() {
    if (grab_retry_ != 0) g_source_remove(grab_retry_);
    if (focus_retry_ != 0) g_source_remove(focus_retry_);
    if (window_ != nullptr) {
        disconnect_signals();
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
    if (presses_ != nullptr) g_object_unref(presses_);
    if (content_ != nullptr) g_object_unref(content_);
}

WebKitUserContentManager* WebWindow::make_content_manager() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string script = bridge::user_script(settings_.label);
    const std::string own_frames = page_origin() + "/*";
    const char* allow[] = {own_frames.c_str(), nullptr};
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    const std::string handler(bridge::handler_name);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
    return content;
}

Result<void> WebWindow::build(WebKitWebContext* context, WebKitWebView* related) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window_ = GTK_WINDOW(widget);
    gtk_window_set_title(window_, settings_.title.c_str());
    if (GtkApplication* application = host_.application()) gtk_window_set_application(window_, application);

    const bool popover = settings_.popover;
    gtk_window_set_decorated(window_, settings_.decorated && !popover);
    gtk_window_set_keep_above(window_, settings_.always_on_top || popover);
    gtk_window_set_skip_taskbar_hint(window_, settings_.skip_taskbar || popover);
    gtk_window_set_skip_pager_hint(window_, popover);
    // A utility window: window switchers (KWin's Alt-Tab among them) leave it out.
    if (popover) gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_UTILITY);
    if (popover) layer_ = make_layer_popover(window_, host_.application_id().c_str());
    if (settings_.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);

    content_ = make_content_manager();
    GObject* view = nullptr;
    if (related != nullptr) {
        // Shares the related view's web process, network session and settings.
        view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content_,
                                     nullptr));
    } else {
        WebKitSettings* settings = page_settings();
        view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_,
                                     "settings", settings, nullptr));
        g_object_unref(settings);
    }
    view_ = WEBKIT_WEB_VIEW(view);
    choose_visual();
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view_));
    gtk_window_set_default_size(window_, settings_.width, settings_.height);
    if (!popover && settings_.decorated && settings_.resizable) fit_first_size();
    if (settings_.resizable)
        apply_size_limits();
    else
        fix_size(settings_.width, settings_.height);
    connect_signals();

    gtk_widget_show(GTK_WIDGET(view_));
    webkit_web_view_load_uri(view_, page_uri(settings_.url).c_str());
    // A hidden window gets its native window now, so it can be placed before it shows.
    gtk_widget_realize(widget);
    if (settings_.visible) gtk_widget_show(widget);
    visible_ = gtk_widget_get_visible(widget) != FALSE;
    return {};
}

// Its frame and title bar too must fit the work area, or the window manager
// puts the title bar off the screen or under a panel. The frame is not known
// before the window shows: a title bar and borders of common size are
// allowed for, the title bar twice, since sway centres a floating window
// without its title bar.
void WebWindow::fit_first_size() {
    constexpr Size frame_allowance{16, 64};
    const auto area = first_size_area(gtk_widget_get_display(GTK_WIDGET(window_)));
    if (!area) return;
    const Size size = first_window_size({settings_.width, settings_.height},
                                        {settings_.min_width.value_or(1), settings_.min_height.value_or(1)},
                                        frame_allowance, *area);
    gtk_window_set_default_size(window_, size.width, size.height);
    // A screen smaller than the minimum: what fits is the minimum here.
    if (settings_.min_width && size.width < *settings_.min_width) settings_.min_width = size.width;
    if (settings_.min_height && size.height < *settings_.min_height) settings_.min_height = size.height;
}

bool WebWindow::see_through() const { return settings_.transparent || settings_.popover; }

void WebWindow::choose_visual() {
    if (!see_through()) return;
    GtkWidget* widget = GTK_WIDGET(window_);
    GdkScreen* screen = gtk_widget_get_screen(widget);
    GdkVisual* alpha = alpha_visual(screen);
    gtk_widget_set_visual(widget, alpha != nullptr ? alpha : gdk_screen_get_system_visual(screen));
    gtk_widget_set_app_paintable(widget, alpha != nullptr);
    const GdkRGBA clear{0, 0, 0, 0};
    const GdkRGBA opaque{1, 1, 1, 1};
    webkit_web_view_set_background_color(view_, alpha != nullptr ? &clear : &opaque);
}

void WebWindow::follow_compositing() {
    if (window_ == nullptr || !see_through()) return;
    GtkWidget* widget = GTK_WIDGET(window_);
    GdkScreen* screen = gtk_widget_get_screen(widget);
    GdkVisual* alpha = alpha_visual(screen);
    if (gtk_widget_get_visual(widget) == (alpha != nullptr ? alpha : gdk_screen_get_system_visual(screen))) return;
    if (!gtk_widget_get_realized(widget)) return choose_visual();
    // A native window keeps the visual it was made with: make it again.
    const bool shown = gtk_widget_get_visible(widget) != FALSE;
    int x = 0;
    int y = 0;
    gtk_window_get_position(window_, &x, &y);
    if (shown) gtk_widget_hide(widget);
    gtk_widget_unrealize(widget);
    choose_visual();
    gtk_widget_realize(widget);
    (void)set_theme(theme_);
    gtk_window_move(window_, x, y);
    if (shown) gtk_widget_show(widget);
}

json::Ordered WebWindow::platform_record() const {
    const bool composited =
        window_ != nullptr && gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window_))) != FALSE;
    const bool title_bar = window_ != nullptr && gtk_window_get_decorated(window_) != FALSE;
    json::Ordered record = json::Ordered::object();
    record["os"] = "linux";
    record["composited"] = composited;
    record["systemTitleBar"] = title_bar;
    // No Linux desktop blurs what lies behind a window for it: the popover fills itself.
    record["nativeMaterial"] = false;
    return record;
}

void WebWindow::reload_page() {
    if (window_ == nullptr) return;
    const char* current = webkit_web_view_get_uri(view_);
    const std::string uri = current != nullptr && is_page_uri(current) ? current : page_uri(settings_.url);
    webkit_web_view_load_uri(view_, uri.c_str());
}

void WebWindow::apply_size_limits() {
    GdkGeometry geometry{};
    int hints = 0;
    if (settings_.min_width || settings_.min_height) {
        geometry.min_width = settings_.min_width.value_or(0);
        geometry.min_height = settings_.min_height.value_or(0);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (settings_.max_width || settings_.max_height) {
        geometry.max_width = settings_.max_width.value_or(SHRT_MAX);
        geometry.max_height = settings_.max_height.value_or(SHRT_MAX);
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints != 0) gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

// The user cannot resize it; the page still can, through set_size. GTK's own
// non-resizable windows never shrink below their first size, so the window
// stays resizable to GTK and the size hints hold it instead.
void WebWindow::fix_size(int width, int height) {
    // A layer surface takes the size its content asks for; size hints would
    // leave it waiting for a configure its compositor never sends.
    if (layer_) {
        gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
        return;
    }
    GdkGeometry geometry{};
    geometry.min_width = geometry.max_width = width;
    geometry.min_height = geometry.max_height = height;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void WebWindow::connect_signals() {
    GtkWidget* widget = GTK_WIDGET(window_);
    g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(widget, "notify::visible", G_CALLBACK(on_visible), this);
    // Every press in the window, seen before the view handles it.
    presses_ = gtk_gesture_multi_press_new(widget);
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(presses_), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(presses_), GTK_PHASE_CAPTURE);
    g_signal_connect(presses_, "pressed", G_CALLBACK(on_pressed), this);
    g_signal_connect(presses_, "released", G_CALLBACK(on_released), this);
    if (settings_.popover) connect_popover_signals();
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "notify::is-loading", G_CALLBACK(on_loading), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(on_title), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    const std::string signal = "script-message-with-reply-received::" + std::string(bridge::handler_name);
    g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_message), this);
}

void WebWindow::disconnect_signals() {
    g_signal_handlers_disconnect_by_data(presses_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(content_, this);
}

Result<void> WebWindow::when_alive(const char* what) const {
    if (window_ == nullptr) return fail("The window " + settings_.label + " is closed, so it cannot " + what + ".");
    return {};
}

Result<void> WebWindow::do_show() {
    if (auto alive = when_alive("be shown"); !alive) return alive;
    gtk_widget_show(GTK_WIDGET(window_));
    return {};
}

Result<void> WebWindow::do_hide() {
    if (auto alive = when_alive("be hidden"); !alive) return alive;
    // A press that hides the popover (its button that opens the dashboard)
    // may raise the window that comes next: the token is asked for now,
    // while the surface that took the press is still there.
    if (settings_.popover && gtk_widget_get_mapped(GTK_WIDGET(window_)))
        if (WaylandActivation* activation = host_.wayland_activation())
            activation->ask_for_input_on(window_, host_.application_id());
    // A host's point is for the showing right after its Activate: the one of
    // a click that hides the popover must not place a later showing (the
    // menu's, after the panel moved).
    if (settings_.popover) (void)host_.take_tray_point();
    gtk_widget_hide(GTK_WIDGET(window_));
    return {};
}

Result<void> WebWindow::show() {
    return host_.main_thread().call<void>([this] { return do_show(); });
}

Result<void> WebWindow::hide() {
    return host_.main_thread().call<void>([this] { return do_hide(); });
}

Result<void> WebWindow::unminimize() {
    return host_.main_thread().call<void>([this]() -> Result<void> {
        if (auto alive = when_alive("be restored"); !alive) return alive;
        gtk_window_deiconify(window_);
        return {};
    });
}

Result<void> WebWindow::set_focus() {
    return host_.main_thread().call<void>([this]() -> Result<void> {
        if (auto alive = when_alive("take the focus"); !alive) return alive;
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
        const std::string token = host_.take_activation_token();
        if (native != nullptr && GDK_IS_WAYLAND_WINDOW(native)) {
            // A Wayland compositor raises a window for a token only: the
            // host's, else one for the press that led here. A toplevel's
            // only: wlroots takes activation for an xdg surface alone (it
            // asserts so), and the layer popover keeps GTK's own request.
            WaylandActivation* activation = layer_ ? nullptr : host_.wayland_activation();
            if (activation != nullptr && !token.empty()) {
                gtk_widget_show(GTK_WIDGET(window_));
                activation->activate(window_, token);
                return {};
            }
            if (activation != nullptr && activation->activate_with_own_token(window_, host_.application_id())) {
                gtk_widget_show(GTK_WIDGET(window_));
                return {};
            }
            // GTK waits here for a token of its own, and that wait never ends on a lost connection.
            if (host_.end_if_display_lost()) return fail("The display is gone.");
            if (!token.empty()) gtk_window_set_startup_id(window_, token.c_str());
            gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
            return {};
        }
        // On X11 the host's startup id carries the time of the click that
        // led here; asked for outside any event of ours (the tray's click
        // comes over D-Bus), the server's time now, so the window manager
        // lets it have the focus.
        guint32 time = gtk_get_current_event_time();
        if (time == GDK_CURRENT_TIME && native != nullptr && GDK_IS_X11_WINDOW(native))
            time = gdk_x11_get_server_time(native);
        if (!token.empty()) gtk_window_set_startup_id(window_, token.c_str());
        gtk_window_present_with_time(window_, time);
        return {};
    });
}

void WebWindow::evaluate(const std::string& script) {
    if (window_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

Result<void> WebWindow::set_size(int width, int height) {
    if (auto alive = when_alive("change its size"); !alive) return alive;
    width = std::clamp(width, settings_.min_width.value_or(1), settings_.max_width.value_or(SHRT_MAX));
    height = std::clamp(height, settings_.min_height.value_or(1), settings_.max_height.value_or(SHRT_MAX));
    if (settings_.popover) asked_height_ = height;
    if (!settings_.resizable) fix_size(width, height);
    gtk_window_resize(window_, width, height);
    // Above a bottom panel the popover's bottom edge must stay where it was,
    // and it stays within the room the panels leave.
    if (placed_from_ && gtk_widget_get_mapped(GTK_WIDGET(window_))) return place(*placed_from_, width, height);
    return {};
}

Result<void> WebWindow::set_theme(std::optional<Theme> theme) {
    if (auto alive = when_alive("change its appearance"); !alive) return alive;
    theme_ = theme;
    gtk_widget_realize(GTK_WIDGET(window_));
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    // The window manager draws the frame in the variant; elsewhere the
    // desktop's own appearance stays.
    if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
        const char* variant = !theme ? nullptr : *theme == Theme::Dark ? "dark" : "light";
        gdk_x11_window_set_theme_variant(native, const_cast<char*>(variant));  // GDK only reads it
    }
    return {};
}

Result<void> WebWindow::start_dragging() {
    if (auto alive = when_alive("be dragged"); !alive) return alive;
    if (!last_press_) return fail("The window can only be dragged while a mouse button is down on it.");
    gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_->button), last_press_->x_root,
                               last_press_->y_root, last_press_->time);
    return {};
}

Result<void> WebWindow::request_close() {
    if (auto alive = when_alive("be closed"); !alive) return alive;
    gtk_window_close(window_);
    return {};
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    return window->host_.close_requested(*window) ? TRUE : FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->release_pointer();
    window->disconnect_signals();
    window->window_ = nullptr;
    window->view_ = nullptr;
    window->visible_ = false;
    window->host_.destroyed(*window);
}

void WebWindow::on_visible(GObject*, GParamSpec*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->visible_ = gtk_widget_get_visible(GTK_WIDGET(window->window_)) != FALSE;
}

void WebWindow::on_pressed(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    auto* single = GTK_GESTURE_SINGLE(gesture);
    const GdkEvent* event =
        gtk_gesture_get_last_event(GTK_GESTURE(gesture), gtk_gesture_single_get_current_sequence(single));
    if (event == nullptr) return;
    double x_root = 0;
    double y_root = 0;
    gdk_event_get_root_coords(event, &x_root, &y_root);
    window->last_press_ = Press{gtk_gesture_single_get_current_button(single), static_cast<int>(x_root),
                                static_cast<int>(y_root), gdk_event_get_time(event)};
    if (!window->settings_.popover) return window->host_.pressed(*window);
    // A press outside reaches the popover through its pointer grab. It hides
    // when the button goes up: hidden now, the grab would end and the release
    // would reach what lies below, and a tray item would open it again.
    window->hide_on_release_ = !window->contains(x_root, y_root);
}

// A drag starts only from a button that is still down.
void WebWindow::on_released(GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->last_press_.reset();
    if (!window->hide_on_release_) return;
    window->hide_on_release_ = false;
    (void)window->do_hide();
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The views show our page only; the page opens other addresses through
    // the open_external_url command, and a new window never shows in the app.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && is_page_uri(uri))
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && uri != nullptr) {
        auto* window = static_cast<WebWindow*>(self);
        window->host_.new_window_requested(*window, uri);
    }
    return TRUE;
}

gboolean WebWindow::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
#ifdef NDEBUG
    return TRUE;
#else
    return FALSE;  // development builds keep the inspector's menu entry
#endif
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (event == WEBKIT_LOAD_STARTED) window->host_.page_loading(*window);
    if (event == WEBKIT_LOAD_COMMITTED) window->dropped_loads_ = 0;
}

// On a loaded machine WebKit may drop a hidden view's first load while its
// web process comes up, with no failure, and the view would stay blank for
// good: a load that ends with no page of ours shown is made again, a few
// times in a row at most.
void WebWindow::on_loading(GObject*, GParamSpec*, gpointer self) {
    constexpr int tries = 3;
    auto* window = static_cast<WebWindow*>(self);
    if (window->view_ == nullptr || webkit_web_view_is_loading(window->view_)) return;
    const char* shown = webkit_web_view_get_uri(window->view_);
    if ((shown != nullptr && is_page_uri(shown)) || window->dropped_loads_ >= tries) return;
    ++window->dropped_loads_;
    window->reload_page();
}

// The page names its window in its own language; a page without a title keeps the built one.
void WebWindow::on_title(GObject* view, GParamSpec*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    if (window->window_ != nullptr && title != nullptr && *title != '\0') gtk_window_set_title(window->window_, title);
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->host_.page_ended(*window);
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->host_.page_message(*window, message, reply);
    return TRUE;
}

}  // namespace desktop::gtk
