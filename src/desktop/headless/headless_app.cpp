/*
 * Stands in for a real desktop by keeping window, tray and login state in memory and turning
 * actions into JSON entries that record() hands to the sink. Work for the main thread goes through
 * run_on_main() into a queue that run() drains until exit() sets a status. One mutex guards the
 * queue, the status, the window and tray maps and the close, reopen and tray handlers; these
 * handlers are copied out and called after it is released, so they may call back into the app. The
 * simulated user actions other than call() run their handler directly on the calling thread.
 */
#include "desktop/headless/headless_app.hpp"

namespace desktop::headless {

namespace {

json::Ordered action(std::string_view kind) {
    json::Ordered out = json::Ordered::object();
    out["platform"] = std::string(kind);
    return out;
}

}  // namespace

// Its own mutex guards the visibility flag. reopen() takes that mutex while holding the app's, so
// code here must not call an app method that takes the app's mutex while it holds this one.
class HeadlessApp::RecordingWindow final : public Window {
public:
    RecordingWindow(HeadlessApp& app, std::string label, bool visible)
        : app_(app), label_(std::move(label)), visible_(visible) {}

    const std::string& label() const override { return label_; }
    bool is_visible() const override {
        std::lock_guard lock(mutex_);
        return visible_;
    }
    Result<void> show() override { return act("show", true); }
    Result<void> hide() override { return act("hide", false); }
    Result<void> unminimize() override { return act("unminimize", std::nullopt); }
    Result<void> set_focus() override { return act("focus", std::nullopt); }

private:
    // Without a value for visible the flag stays as it is, so unminimize and focus do not make a
    // hidden window visible.
    Result<void> act(const char* what, std::optional<bool> visible) {
        {
            std::lock_guard lock(mutex_);
            if (visible) visible_ = *visible;
        }
        json::Ordered out = action("window");
        out["label"] = label_;
        out["action"] = what;
        app_.record(out);
        return {};
    }

    HeadlessApp& app_;
    const std::string label_;
    mutable std::mutex mutex_;
    bool visible_;
};

// Each setter records the whole tray state, not only the field it changed, so one entry shows the
// full result of that change.
class HeadlessApp::RecordingTray final : public Tray {
public:
    explicit RecordingTray(HeadlessApp& app) : app_(app) {}

    Result<void> set_title(std::string_view title) override {
        return change([&] { title_ = std::string(title); });
    }
    Result<void> set_icon(const TrayIcon& icon) override {
        return change([&] { icon_ = icon.name; });
    }
    Result<void> set_visible(bool visible) override {
        return change([&] { visible_ = visible; });
    }
    Result<void> set_menu(const std::vector<MenuEntry>& entries) override {
        return change([&] { menu_ = entries; });
    }
    Result<void> set_tooltip(std::string_view tooltip) override {
        return change([&] { tooltip_ = std::string(tooltip); });
    }

private:
    template <class F>
    Result<void> change(F apply) {
        json::Ordered out = action("tray");
        {
            // Applying the change and copying the state under one lock keeps a setter on another
            // thread from mixing its value into this entry.
            std::lock_guard lock(mutex_);
            apply();
            out["title"] = title_;
            out["icon"] = icon_ ? json::Ordered(*icon_) : json::Ordered(nullptr);
            out["visible"] = visible_;
            out["tooltip"] = tooltip_;
            json::Ordered menu = json::Ordered::array();
            for (const auto& entry : menu_) menu.push_back({{"id", entry.id}, {"text", entry.text}});
            out["menu"] = menu;
        }
        app_.record(out);
        return {};
    }

    HeadlessApp& app_;
    std::mutex mutex_;
    std::string title_ = "\u2014";
    std::optional<std::string> icon_;
    bool visible_ = true;
    std::string tooltip_;
    std::vector<MenuEntry> menu_;
};

class HeadlessApp::RecordingOpener final : public Opener {
public:
    RecordingOpener(HeadlessApp& app, bool opens) : app_(app), opens_(opens) {}
    Result<void> open_url(std::string_view url) override {
        json::Ordered out = action("open_url");
        out["url"] = std::string(url);
        // A refused address is recorded too, with ok false, before the caller gets the error.
        out["ok"] = opens_;
        app_.record(out);
        if (!opens_) return fail("no browser is available");
        return {};
    }

private:
    HeadlessApp& app_;
    const bool opens_;
};

// The mode fixes the answers for the life of the object. Timeout blocks the calling thread until
// exit(), so a call from the thread inside run() would hold up the queue, including any work meant
// to call exit().
class HeadlessApp::RecordingNotifier final : public Notifier {
public:
    RecordingNotifier(HeadlessApp& app, NotificationMode mode) : app_(app), mode_(mode) {}

    std::string permission_state() override {
        switch (mode_) {
            case NotificationMode::Granted: return "granted";
            case NotificationMode::Denied: return "denied";
            case NotificationMode::Prompt: return "prompt";
            case NotificationMode::Timeout: app_.wait_for_exit(); return "prompt";
        }
        return "prompt";
    }
    Result<bool> request_permission() override {
        if (mode_ == NotificationMode::Timeout) {
            app_.wait_for_exit();
            return fail(permission_request_unanswered);
        }
        return mode_ == NotificationMode::Granted;
    }
    Result<void> show(std::string_view title, std::string_view body) override {
        if (mode_ == NotificationMode::Timeout) {
            app_.wait_for_exit();
            return fail(notification_unconfirmed);
        }
        // Denied and Prompt both fail here and leave no entry.
        if (mode_ != NotificationMode::Granted) return fail("Notifications are not allowed.");
        json::Ordered out = action("notify");
        out["title"] = std::string(title);
        out["body"] = std::string(body);
        app_.record(out);
        return {};
    }

private:
    HeadlessApp& app_;
    const NotificationMode mode_;
};

class HeadlessApp::RecordingLoginItem final : public LoginItem {
public:
    RecordingLoginItem(HeadlessApp& app, bool enabled) : app_(app), enabled_(enabled) {}
    Result<bool> is_enabled() override {
        std::lock_guard lock(mutex_);
        return enabled_;
    }
    Result<void> set_enabled(bool enabled) override {
        {
            std::lock_guard lock(mutex_);
            enabled_ = enabled;
        }
        json::Ordered out = action("login_item");
        out["enabled"] = enabled;
        app_.record(out);
        return {};
    }

private:
    HeadlessApp& app_;
    std::mutex mutex_;
    bool enabled_;
};

class HeadlessApp::RecordingPositioner final : public Positioner {
public:
    explicit RecordingPositioner(HeadlessApp& app) : app_(app) {}
    Result<void> move_to_tray_center(Window& window) override {
        // Without a tray rectangle the move fails and nothing is recorded; with one, the entry
        // names the window but carries no coordinates.
        if (!tray_rect()) return fail("Tray position not set");
        json::Ordered out = action("window");
        out["label"] = window.label();
        out["action"] = "move_to_tray";
        app_.record(out);
        return {};
    }

private:
    HeadlessApp& app_;
};

// The helpers read options_ rather than the moved-from parameter, which works because options_ is
// declared, and so initialised, before them.
HeadlessApp::HeadlessApp(Options options, Sink sink)
    : options_(std::move(options)),
      sink_(std::move(sink)),
      opener_(std::make_unique<RecordingOpener>(*this, options_.browser_opens)),
      notifier_(std::make_unique<RecordingNotifier>(*this, options_.notifications)),
      login_item_(std::make_unique<RecordingLoginItem>(*this, options_.login_item_enabled)),
      positioner_(std::make_unique<RecordingPositioner>(*this)) {}

// Defined here because the unique_ptr members need the complete helper classes to delete them, and
// the header only declares those.
HeadlessApp::~HeadlessApp() = default;

void HeadlessApp::add_window(std::string label, bool visible) {
    // The window gets a copy of the label, which leaves the original to be moved into the map key.
    // An existing window with that label is replaced in the map, though holders of its shared_ptr
    // keep it alive.
    auto window = std::make_shared<RecordingWindow>(*this, label, visible);
    std::lock_guard lock(mutex_);
    windows_[std::move(label)] = std::move(window);
}

void HeadlessApp::add_tray(std::string id) {
    auto tray = std::make_shared<RecordingTray>(*this);
    std::lock_guard lock(mutex_);
    trays_[std::move(id)] = std::move(tray);
}

Result<void> HeadlessApp::build_window(const WindowSettings& settings) {
    if (window(settings.label)) return fail("a window with the label " + settings.label + " already exists");
    add_window(settings.label, settings.visible);
    return {};
}

Result<void> HeadlessApp::build_tray(const TraySettings& settings) {
    if (tray(settings.id)) return fail("a tray item with the id " + settings.id + " already exists");
    add_tray(settings.id);
    {
        std::lock_guard lock(mutex_);
        // One set of tray settings is kept for the app, so after a second tray is built the menu
        // and event handlers are those of the second.
        tray_settings_ = settings;
    }
    // Going through the setters records three entries, or four with an icon, each showing the tray
    // as filled in so far.
    auto item = tray(settings.id);
    (void)item->set_menu(settings.menu);
    (void)item->set_tooltip(settings.tooltip);
    (void)item->set_title(settings.title);
    if (settings.icon) (void)item->set_icon(*settings.icon);
    return {};
}

void HeadlessApp::on_close_requested(CloseHandler handler) {
    std::lock_guard lock(mutex_);
    close_handler_ = std::move(handler);
}

void HeadlessApp::on_reopen(ReopenHandler handler) {
    std::lock_guard lock(mutex_);
    reopen_handler_ = std::move(handler);
}

void HeadlessApp::request_close(std::string_view label) {
    auto target = window(label);
    if (!target) return;
    CloseHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = close_handler_;
    }
    // True from the handler keeps the window and records nothing. On false, or without a handler,
    // only the close entry is made: the window stays in the map with its visibility unchanged.
    if (handler && handler(*target)) return;
    json::Ordered out = action("window");
    out["label"] = std::string(label);
    out["action"] = "close";
    record(out);
}

void HeadlessApp::reopen() {
    bool any_visible = false;
    ReopenHandler handler;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [label, w] : windows_) any_visible = any_visible || w->is_visible();
        handler = reopen_handler_;
    }
    if (handler) handler(any_visible);
}

// The id is not checked against the menu: the handler gets whatever is passed, and without a
// stored handler nothing happens.
void HeadlessApp::choose_menu_entry(std::string_view entry_id) {
    std::function<void(std::string_view)> handler;
    {
        std::lock_guard lock(mutex_);
        handler = tray_settings_.on_menu;
    }
    if (handler) handler(entry_id);
}

void HeadlessApp::tray_event(const TrayEvent& event) {
    std::function<void(const TrayEvent&)> handler;
    {
        std::lock_guard lock(mutex_);
        handler = tray_settings_.on_event;
    }
    if (handler) handler(event);
}

// The command runner is looked up when the queued work runs, not when it is queued, so a call made
// before set_commands() still reaches it if it is set before run().
void HeadlessApp::call(std::string name, json::Value args, std::function<void(Result<json::Ordered>)> respond) {
    run_on_main([this, name = std::move(name), args = std::move(args), respond = std::move(respond)]() mutable {
        if (!commands_) return respond(fail("Command " + name + " not found"));
        commands_(*this, name, std::move(args), std::move(respond));
    });
}

void HeadlessApp::set_commands(CommandRunner commands) { commands_ = std::move(commands); }

void HeadlessApp::show_failure(std::string_view heading, std::string_view details) {
    json::Ordered out = action("failure");
    out["heading"] = std::string(heading);
    out["details"] = std::string(details);
    record(out);
}

int HeadlessApp::run(std::function<void()> ready) {
    // ready goes to the back of the queue, behind work queued earlier.
    run_on_main(std::move(ready));
    return run();
}

int HeadlessApp::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return !queue_.empty() || exit_status_; });
        // Exit wins over pending work: entries still queued are not run, and a later run() returns
        // the same status at once.
        if (exit_status_) return *exit_status_;
        auto work = std::move(queue_.front());
        queue_.pop_front();
        // The lock is dropped while the work runs, so that it can queue more work, look up windows
        // or call exit() without deadlock.
        lock.unlock();
        work();
        lock.lock();
    }
}

void HeadlessApp::emit(std::string_view event, const json::Ordered& payload) {
    json::Ordered out = json::Ordered::object();
    out["event"] = std::string(event);
    out["payload"] = payload;
    record(out);
}

std::shared_ptr<Window> HeadlessApp::window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

std::shared_ptr<Tray> HeadlessApp::tray(std::string_view id) {
    std::lock_guard lock(mutex_);
    auto found = trays_.find(id);
    return found == trays_.end() ? nullptr : found->second;
}

void HeadlessApp::run_on_main(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    // run() and wait_for_exit() wait on the same condition variable for different things, so
    // waking a single waiter could pick one that cannot proceed.
    wake_.notify_all();
}

Opener& HeadlessApp::opener() { return *opener_; }
Notifier& HeadlessApp::notifier() { return *notifier_; }
LoginItem& HeadlessApp::login_item() { return *login_item_; }
Positioner& HeadlessApp::positioner() { return *positioner_; }

Result<std::filesystem::path> HeadlessApp::app_data_dir() { return options_.data_dir; }

// The image is null; RecordingTray keeps only the name.
std::optional<TrayIcon> HeadlessApp::default_window_icon() { return TrayIcon{"default", nullptr}; }

void HeadlessApp::exit(int status) {
    {
        std::lock_guard lock(mutex_);
        // The first status stays: exit(3) followed by exit(0) ends with 3.
        if (!exit_status_) exit_status_ = status;
    }
    wake_.notify_all();
}

std::optional<int> HeadlessApp::exit_status() const {
    std::lock_guard lock(mutex_);
    return exit_status_;
}

void HeadlessApp::relaunch() { record(action("relaunch")); }

void HeadlessApp::record(const json::Ordered& entry) {
    // A mutex of its own puts entries from several threads in one order and lets the sink call
    // window() or tray(). The sink must not cause another entry itself, since one thread cannot
    // lock this mutex twice.
    std::lock_guard lock(sink_mutex_);
    if (sink_) sink_(entry);
}

void HeadlessApp::wait_for_exit() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return exit_status_.has_value(); });
}

}  // namespace desktop::headless
