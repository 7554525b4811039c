#include "desktop/gtk/gtk_app.hpp"

#include "desktop/gtk/activation_token.hpp"
#include "desktop/gtk/autostart_entry.hpp"
#include "desktop/gtk/bridge_protocol.hpp"
#include "desktop/gtk/data_dir.hpp"
#include "desktop/gtk/failure_dialog.hpp"
#include "desktop/gtk/framework_commands.hpp"
#include "desktop/gtk/gtk_tray.hpp"
#include "desktop/gtk/listeners.hpp"
#include "desktop/gtk/lost_display.hpp"
#include "desktop/gtk/main_thread.hpp"
#include "desktop/gtk/page_reply.hpp"
#include "desktop/gtk/page_scheme.hpp"
#include "desktop/gtk/panel_theme.hpp"
#include "desktop/gtk/relaunch.hpp"
#include "desktop/gtk/services.hpp"
#include "desktop/gtk/web_window.hpp"
#include "desktop/gtk/window_host.hpp"
#include "desktop/running_executable.hpp"
#include "support/private_folder.hpp"

#include <fmt/format.h>
#include <gdk/gdkwayland.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <wayland-client.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace desktop::gtk {

namespace {

constexpr const char* platform_changed_event = "platform:changed";
// How long a main loop that is up takes to see its connection gone; past
// it, the loop is stuck in a wait of GTK's own.
constexpr std::chrono::milliseconds main_loop_patience{1000};

const char* home_folder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : g_get_home_dir();
}

// The login item starts this executable as the app the identity names.
AutostartApp autostart_app(const std::filesystem::path& executable) {
    const auto& identity = context::identity();
    return AutostartApp{std::string(identity.identifier), std::string(identity.product_name),
                        std::string(identity.description), executable};
}

GdkPixbuf* pixbuf_of(const Image& image) {
    const std::size_t size = image.rgba.size();
    if (image.width == 0 || image.height == 0 || size != std::size_t{image.width} * image.height * 4) return nullptr;
    GBytes* bytes = g_bytes_new(image.rgba.data(), size);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                  static_cast<int>(image.height),
                                                  static_cast<int>(image.width * 4));
    g_bytes_unref(bytes);
    return pixbuf;
}

// The shell shows a busy pointer for a launch-feedback sequence until it
// ends or times out. On X11 the startup-notification "remove" message ends
// it; GDK's Wayland backend leaves that to the activation that uses the token.
void end_launch_feedback(const std::string& id) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return;
    gdk_display_notify_startup_complete(display, id.c_str());
    // At once: a quit chosen from the menu ends the process before GDK would send it.
    gdk_display_flush(display);
}

}  // namespace

class GtkApp::Impl final : public WindowHost {
public:
    Impl(GtkApp& app, GtkAppOptions options)
        : app_(app),
          options_(std::move(options)),
          commands_(options_.commands),
          application_(gtk_application_new(options_.application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS)),
          positioner_(main_),
          notifier_(notification_sender()),
          executable_(running_executable()),
          login_item_(autostart_app(executable_), [] {
              return config_home(std::getenv("XDG_CONFIG_HOME"), home_folder());
          }) {
        g_signal_connect(application_, "activate", G_CALLBACK(on_activate), this);
        if (GdkScreen* screen = gdk_screen_get_default())
            g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), this);
    }

    ~Impl() override {
        if (GdkScreen* screen = gdk_screen_get_default()) g_signal_handlers_disconnect_by_data(screen, this);
        // Windows first: they hold views of the context and sit in the application.
        windows_.clear();
        all_windows_.clear();
        trays_.clear();
        if (context_ != nullptr) g_object_unref(context_);
        g_object_unref(application_);
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    int run(std::function<void()> ready) {
        ready_ = std::move(ready);
        // GTK has taken its own options already; the rest is no business of GApplication's.
        std::string name = options_.arguments.empty() ? std::string("pelso-quota") : options_.arguments.front();
        char* argv[] = {name.data(), nullptr};
        // What a session sends at logout, and Ctrl+C in a terminal, end the app
        // as the menu's Quit does: the loop unwinds and the tasks get their grace.
        const guint terminate = g_unix_signal_add(SIGTERM, on_stop_signal, this);
        const guint interrupt = g_unix_signal_add(SIGINT, on_stop_signal, this);
        watch_display();
        const int status = g_application_run(G_APPLICATION(application_), 1, argv);
        lost_watch_.reset();
        g_source_remove(terminate);
        g_source_remove(interrupt);
        main_.close();
        std::lock_guard lock(mutex_);
        return exit_status_.value_or(status);
    }

    void set_commands(CommandRunner commands) { commands_ = std::move(commands); }
    void set_ending(std::function<void()> ending) { ending_ = std::move(ending); }

    // --- the App operations ---

    void emit(std::string_view event, const json::Ordered& payload) {
        auto script = bridge::event_script(event, json::write_compact(payload));
        main_.post([this, name = std::string(event), script = std::move(script)] {
            for (const auto& window : live_windows())
                if (listeners_.listening(window->label(), name)) window->evaluate(script);
        });
    }

    std::shared_ptr<Window> window(std::string_view label) {
        std::lock_guard lock(mutex_);
        const auto found = windows_.find(label);
        return found == windows_.end() ? nullptr : found->second;
    }

    std::shared_ptr<Tray> tray(std::string_view id) {
        std::lock_guard lock(mutex_);
        const auto found = trays_.find(id);
        return found == trays_.end() ? nullptr : found->second;
    }

    Result<void> build_window(const WindowSettings& settings) {
        if (window(settings.label))
            return fail(fmt::format("A window with the label {} already exists.", settings.label));
        auto context = web_context();
        if (!context) return fail(context.error());
        set_default_icon();
        if (!activation_checked_) {
            activation_checked_ = true;
            activation_ = WaylandActivation::create(gdk_display_get_default());
        }
        auto built = WebWindow::create(*this, settings, *context, related_view());
        if (!built) return fail(built.error());
        std::lock_guard lock(mutex_);
        windows_[settings.label] = *built;
        all_windows_.push_back(*built);
        return {};
    }

    Result<void> build_tray(const TraySettings& settings) {
        if (tray(settings.id)) return fail(fmt::format("A tray item with the id {} already exists.", settings.id));
        GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_));
        if (bus == nullptr) return fail("The tray item needs the desktop's session bus, and there is none.");
        auto item = StatusNotifier::create(bus, settings,
                                           {options_.application_id, theme_panel_text,
                                            [this](const ItemActivation& activation) {
                                                tray_point_ = activation.point;
                                                activation_token_ = activation.token;
                                            },
                                            end_launch_feedback,
                                            [this](const std::string& token) { activation_token_ = token; }});
        if (!item) return fail(item.error());
        std::lock_guard lock(mutex_);
        trays_[settings.id] = std::make_shared<GtkTray>(main_, std::move(*item));
        return {};
    }

    void on_close_requested(CloseHandler handler) {
        std::lock_guard lock(mutex_);
        close_handler_ = std::move(handler);
    }

    void on_reopen(ReopenHandler handler) {
        std::lock_guard lock(mutex_);
        reopen_handler_ = std::move(handler);
    }

    void run_on_main(std::function<void()> work) { main_.post(std::move(work)); }

    Result<std::filesystem::path> app_data_dir() const {
        return data_dir_for(options_.application_id, std::getenv("XDG_DATA_HOME"), home_folder());
    }

    std::optional<TrayIcon> default_window_icon() {
        std::lock_guard lock(mutex_);
        if (!icon_loaded_) {
            icon_loaded_ = true;
            if (auto image = context::default_window_icon())
                icon_ = TrayIcon{"default", std::make_shared<const Image>(std::move(*image))};
        }
        return icon_;
    }

    void exit(int status) {
        {
            std::lock_guard lock(mutex_);
            if (!exit_status_) exit_status_ = status;
        }
        main_.post([this] { g_application_quit(G_APPLICATION(application_)); });
    }

    void relaunch() {
        main_.post([this] {
            GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_));
            relaunch_process(executable_, options_.arguments, bus, options_.application_id);
        });
    }

    Opener& opener() { return opener_; }
    Notifier& notifier() { return notifier_; }
    LoginItem& login_item() { return login_item_; }
    Positioner& positioner() { return positioner_; }

    // --- WindowHost ---

    MainThread& main_thread() override { return main_; }
    GtkApplication* application() override { return application_; }
    const std::string& application_id() const override { return options_.application_id; }

    bool close_requested(WebWindow& window) override {
        CloseHandler handler;
        {
            std::lock_guard lock(mutex_);
            handler = close_handler_;
        }
        return handler && handler(window);
    }

    void destroyed(WebWindow& window) override {
        listeners_.forget_window(window.label());
        std::lock_guard lock(mutex_);
        if (auto found = windows_.find(window.label()); found != windows_.end() && found->second.get() == &window)
            windows_.erase(found);
    }

    void page_loading(WebWindow& window) override { listeners_.forget_window(window.label()); }

    // Both views share the web process, so both come here; each loads its
    // page again, which asks for the current state as at start.
    void page_ended(WebWindow& window) override {
        listeners_.forget_window(window.label());
        window.reload_page();
    }

    // A press in another of the app's windows hides a shown popover.
    void pressed(WebWindow&) override { hide_popovers(); }

    // Only the running sign-in's page, in the browser again: the page's link
    // to it is how a person gets back to it.
    void new_window_requested(WebWindow&, std::string_view url) override {
        if (!app_.sign_in_page().is(url)) return;
        if (auto opened = opener_.open_url(url); !opened)
            g_warning("The sign-in page did not open again: %s", opened.error().c_str());
    }

    std::optional<ItemPoint> take_tray_point() override {
        if (!tray_point_ || tray_point_->in_bar) return tray_point_;
        return std::exchange(tray_point_, std::nullopt);
    }
    std::string take_activation_token() override { return std::exchange(activation_token_, {}); }
    WaylandActivation* wayland_activation() override { return activation_.get(); }
    bool end_if_display_lost() override { return lost_watch_ && lost_watch_->end_if_lost(); }

    void page_message(WebWindow& window, JSCValue* message, WebKitScriptMessageReply* reply) override {
        Responder respond = page_responder(main_, reply, jsc_value_get_context(message));
        if (!jsc_value_is_string(message)) return respond(fail("The page sent a call that is not text."));
        gchar* text = jsc_value_to_string(message);
        auto call = bridge::read_call(text);
        g_free(text);
        if (!call) return respond(fail(call.error()));
        if (!bridge::is_framework_command(call->command)) {
            if (!commands_) return respond(fail(fmt::format("Command {} not found", call->command)));
            return commands_(app_, call->command, std::move(call->args), std::move(respond));
        }
        if (!options_.page.allowed(call->command, window.label()))
            return respond(fail(fmt::format("The command {} is not allowed in the window {}.", call->command,
                                            window.label())));
        auto framework = read_framework_call(call->command, call->args);
        if (!framework) return respond(fail(framework.error()));
        respond(framework_.carry_out(window, *framework));
    }

private:
    // --- the views ---

    Result<WebKitWebContext*> web_context() {
        if (context_ != nullptr) return context_;
        auto data_dir = app_data_dir();
        if (!data_dir) return fail(data_dir.error());
        // The page's local storage persists with the app's data; caches go with the user's caches.
        const auto data = (*data_dir / "webview").string();
        const auto cache_dir = std::filesystem::path(g_get_user_cache_dir()) / options_.application_id;
        // Owner-only whatever the umask, and narrowed when found open: what
        // the web engine keeps there (its caches, the HSTS store) is ours.
        for (const auto& folder : {cache_dir, cache_dir / "webview"})
            if (auto made = support::make_private_folder(folder); !made)
                return fail("The cache folder " + folder.string() + " could not be made: " + made.error());
        const auto cache = (cache_dir / "webview").string();
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        context_ = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
        // Every asset is in memory already: no page or resource caches.
        webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        page_scheme_.register_in(context_);
        return context_;
    }

    // The first view still open: later views share its web process.
    WebKitWebView* related_view() {
        std::lock_guard lock(mutex_);
        for (const auto& window : all_windows_)
            if (window->alive()) return window->view();
        return nullptr;
    }

    void set_default_icon() {
        if (default_icon_set_) return;
        default_icon_set_ = true;
        const auto icon = default_window_icon();
        if (!icon || !icon->image) return;
        if (GdkPixbuf* pixbuf = pixbuf_of(*icon->image)) {
            gtk_window_set_default_icon(pixbuf);
            g_object_unref(pixbuf);
        }
    }

    std::vector<std::shared_ptr<WebWindow>> live_windows() {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<WebWindow>> live;
        for (const auto& window : all_windows_)
            if (window->alive()) live.push_back(window);
        return live;
    }

    // --- compositing ---

    static void on_composited_changed(GdkScreen*, gpointer self) { static_cast<Impl*>(self)->composited_changed(); }

    void composited_changed() {
        const auto windows = live_windows();
        for (const auto& window : windows) window->follow_compositing();
        // Each page hears of its own window.
        for (const auto& window : windows)
            if (listeners_.listening(window->label(), platform_changed_event))
                window->evaluate(bridge::event_script(platform_changed_event,
                                                      json::write_compact(window->platform_record())));
    }

    // --- a lost display ---

    void watch_display() {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display)) return;
        wl_display* connection = gdk_wayland_display_get_wl_display(display);
        lost_watch_ = std::make_unique<LostDisplayWatch>(
            LostDisplayWatch::Display{wl_display_get_fd(connection),
                                      [connection] { return wayland_failure(connection); }},
            [this](const std::string& reason) { display_lost(reason); }, main_loop_patience);
    }

    // As GTK ends on a lost display, with one line and status 1, once the
    // tasks have had the grace they have at Quit. The main thread may be
    // stuck in GTK, so nothing unwinds: no window, view or GTK object is
    // touched on the way out.
    [[noreturn]] void display_lost(const std::string& reason) {
        std::fprintf(stderr, "%s lost its display: %s.\n", std::string(context::identity().product_name).c_str(),
                     reason.c_str());
        std::fflush(stderr);
        main_.close();
        if (ending_) ending_();
        std::fflush(nullptr);
        std::_Exit(1);
    }

    static gboolean on_stop_signal(gpointer self) {
        static_cast<Impl*>(self)->exit(0);
        return G_SOURCE_CONTINUE;
    }

    // --- the single instance ---

    static void on_activate(GApplication*, gpointer self) { static_cast<Impl*>(self)->activated(); }

    void activated() {
        if (!started_) {
            started_ = true;
            // Hidden windows or none at all: the app lives until exit().
            g_application_hold(G_APPLICATION(application_));
            if (ready_) ready_();
            return;
        }
        ReopenHandler handler;
        {
            std::lock_guard lock(mutex_);
            handler = reopen_handler_;
        }
        // Where the reopen handling comes from, the click that reopens the app
        // is a click outside the popover, which hides it first: so a popover
        // alone showing gives way to the main window.
        hide_popovers();
        bool any_visible = false;
        for (const auto& window : live_windows()) any_visible = any_visible || window->is_visible();
        if (handler) handler(any_visible);
    }

    void hide_popovers() {
        for (const auto& window : live_windows())
            if (window->settings().popover && window->is_visible()) (void)window->hide();
    }

    GtkApp& app_;
    const GtkAppOptions options_;
    CommandRunner commands_;  // set before the loop runs
    MainThread main_;
    GtkApplication* application_;
    GtkPositioner positioner_;
    GtkOpener opener_;
    notify::freedesktop::Notifications notifier_;  // on the session bus, called from tasks only
    const std::filesystem::path executable_;
    AutostartLoginItem login_item_;
    WebKitWebContext* context_ = nullptr;
    Listeners listeners_;  // main thread only
    FrameworkCommands framework_{listeners_, app_};  // main thread only
    std::function<void()> ready_;
    std::function<void()> ending_;  // set before the loop runs
    std::unique_ptr<LostDisplayWatch> lost_watch_;  // while the loop runs on a Wayland display
    bool started_ = false;
    bool default_icon_set_ = false;
    std::optional<ItemPoint> tray_point_;  // main thread only, as the next one
    std::string activation_token_;
    std::unique_ptr<WaylandActivation> activation_;  // made with the first window
    bool activation_checked_ = false;
    PageScheme page_scheme_{options_.page.serve};

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;
    std::vector<std::shared_ptr<WebWindow>> all_windows_;  // closed ones too: GTK signals may still name them
    std::map<std::string, std::shared_ptr<GtkTray>, std::less<>> trays_;
    CloseHandler close_handler_;
    ReopenHandler reopen_handler_;
    std::optional<int> exit_status_;
    bool icon_loaded_ = false;
    std::optional<TrayIcon> icon_;
};

GtkApp::GtkApp(GtkAppOptions options) : impl_(std::make_unique<Impl>(*this, std::move(options))) {}
GtkApp::~GtkApp() = default;

int GtkApp::run(std::function<void()> ready) { return impl_->run(std::move(ready)); }
void GtkApp::set_commands(CommandRunner commands) { impl_->set_commands(std::move(commands)); }
void GtkApp::set_ending(std::function<void()> ending) { impl_->set_ending(std::move(ending)); }
void GtkApp::show_failure(std::string_view heading, std::string_view details) {
    show_failure_dialog(heading, details);
}
void GtkApp::emit(std::string_view event, const json::Ordered& payload) { impl_->emit(event, payload); }
std::shared_ptr<Window> GtkApp::window(std::string_view label) { return impl_->window(label); }
std::shared_ptr<Tray> GtkApp::tray(std::string_view id) { return impl_->tray(id); }
Result<void> GtkApp::build_window(const WindowSettings& settings) { return impl_->build_window(settings); }
Result<void> GtkApp::build_tray(const TraySettings& settings) { return impl_->build_tray(settings); }
void GtkApp::on_close_requested(CloseHandler handler) { impl_->on_close_requested(std::move(handler)); }
void GtkApp::on_reopen(ReopenHandler handler) { impl_->on_reopen(std::move(handler)); }
void GtkApp::run_on_main(std::function<void()> work) { impl_->run_on_main(std::move(work)); }
Opener& GtkApp::opener() { return impl_->opener(); }
Notifier& GtkApp::notifier() { return impl_->notifier(); }
LoginItem& GtkApp::login_item() { return impl_->login_item(); }
Positioner& GtkApp::positioner() { return impl_->positioner(); }
Result<std::filesystem::path> GtkApp::app_data_dir() { return impl_->app_data_dir(); }
std::optional<TrayIcon> GtkApp::default_window_icon() { return impl_->default_window_icon(); }
void GtkApp::exit(int status) { impl_->exit(status); }
void GtkApp::relaunch() { impl_->relaunch(); }

}  // namespace desktop::gtk
