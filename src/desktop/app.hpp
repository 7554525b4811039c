#pragma once

#include "desktop/image.hpp"
#include "desktop/login_item.hpp"
#include "desktop/notifier.hpp"
#include "desktop/opener.hpp"
#include "desktop/positioner.hpp"
#include "desktop/sign_in_page.hpp"
#include "desktop/tray.hpp"
#include "desktop/tray_settings.hpp"
#include "desktop/window.hpp"
#include "desktop/window_settings.hpp"
#include "json/json.hpp"
#include "support/result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace desktop {

// The application handle the core talks to; one backend per platform (gtk)
// and one in memory (headless) implement it. Everything here may be called
// from any thread unless it says otherwise.
class App {
public:
    virtual ~App() = default;

    // Sends an event with its payload to every web view.
    virtual void emit(std::string_view event, const json::Ordered& payload) = 0;

    virtual std::shared_ptr<Window> window(std::string_view label) = 0;
    virtual std::shared_ptr<Tray> tray(std::string_view id) = 0;

    // Main thread only. The backend keeps what it builds; look-ups find it.
    virtual Result<void> build_window(const WindowSettings& settings) = 0;
    virtual Result<void> build_tray(const TraySettings& settings) = 0;

    // Main thread only. A close request of a window: return true to keep it open.
    using CloseHandler = std::function<bool(Window& window)>;
    virtual void on_close_requested(CloseHandler handler) = 0;
    // The app was launched again while running; `any_visible` tells whether a window shows.
    using ReopenHandler = std::function<void(bool any_visible)>;
    virtual void on_reopen(ReopenHandler handler) = 0;

    // Queues work for the main thread and returns at once.
    virtual void run_on_main(std::function<void()> work) = 0;

    virtual Opener& opener() = 0;
    virtual Notifier& notifier() = 0;
    virtual LoginItem& login_item() = 0;
    virtual Positioner& positioner() = 0;
    // The only address a view may open for a new window of its page.
    SignInPage& sign_in_page() { return sign_in_page_; }

    // The per-user data folder of the app's identifier.
    virtual Result<std::filesystem::path> app_data_dir() = 0;
    // The application icon, when the backend has one.
    virtual std::optional<TrayIcon> default_window_icon() = 0;

    // Ends the process with the status once the main loop has unwound.
    virtual void exit(int status) = 0;
    virtual void relaunch() = 0;

    // Managed state: one shared object per type, registered during setup.
    template <class T>
    void manage(std::shared_ptr<T> object) {
        std::lock_guard lock(managed_mutex_);
        managed_[std::type_index(typeid(T))] = std::move(object);
    }
    template <class T>
    std::shared_ptr<T> state() const {
        std::lock_guard lock(managed_mutex_);
        auto found = managed_.find(std::type_index(typeid(T)));
        return found == managed_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
    }

private:
    SignInPage sign_in_page_;
    mutable std::mutex managed_mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> managed_;
};

}  // namespace desktop
