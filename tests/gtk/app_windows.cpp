/*
 * Brings a test from a started session to a usable app: app_windows collects the window ids and
 * the tray item's bus name, and activate_item uses that name to act as the tray host. Each wait
 * that runs out returns an error with the app's log attached, so a failure shows which stage was
 * not reached.
 */
#include "gtk/app_windows.hpp"

#include "sni/main_loop.hpp"

#include <optional>

namespace gtk_test {

Result<AppWindows> app_windows(LoopbackSession& session) {
    // Looks the title up again on each round, and with `shown` set also requires the window to be
    // viewable.
    const auto window = [&](const char* title, bool shown) {
        std::optional<unsigned long> found;
        wait_until([&] {
            found = session.x().find(title);
            return found && (!shown || session.x().viewable(*found));
        }, patient_wait);
        return found;
    };
    AppWindows windows;
    const auto main = window(main_title, true);
    if (!main) return fail("no main window: " + session.app_log());
    windows.main = *main;
    if (!session.page_shows(main_page, "document.documentElement.dataset.pelsoReady === '1'"))
        return fail("the main page did not come up: " + session.app_log());
    if (!wait_until([&] { return !session.watcher().registrations().empty(); }, patient_wait))
        return fail("the tray item did not register: " + session.app_log());
    // The wait above guarantees at least one registration, so front() is valid here.
    windows.item = session.watcher().registrations().front().sender;
    // The popover only has to exist, as it is still hidden at this point; asking for a viewable
    // one would run into the limit.
    const auto popover = window(popover_title, false);
    if (!popover) return fail("no popover window: " + session.app_log());
    windows.popover = *popover;
    return windows;
}

Result<void> activate_item(LoopbackSession& session, const std::string& item, int x, int y) {
    // The call comes from a bus connection of its own, as it would from a separate host process.
    const auto host = session.bus().connect();
    if (!host) return fail("no bus connection for the tray host");
    const auto reply = sni_test::call(host.get(), item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                      "Activate", g_variant_new("(ii)", x, y));
    if (!reply.error.empty()) return fail(reply.error);
    return {};
}

}  // namespace gtk_test
