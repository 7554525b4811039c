/*
 * Builds the desktop in order, each step using what the earlier ones made ready. The first that
 * fails leaves its reason in `failure_` and ends the constructor, with the later pointers null and
 * the environment empty. So a test must check `failure()` before it calls `x()` or `watcher()`.
 */
#include "gtk/test_desktop.hpp"

#include "gtk/app_environment.hpp"
#include "gtk/app_process.hpp"

namespace gtk_test {

TestDesktop::TestDesktop(TrayHost host) {
    if (xvfb_.display().empty()) {
        failure_ = "no X server: " + xvfb_.failure();
        return;
    }
    if (bus_.address().empty()) {
        failure_ = "no session bus: " + bus_.failure();
        return;
    }
    if (host == TrayHost::StandIn) {
        watcher_ = std::make_unique<sni_test::FakeWatcher>(bus_);
        if (!wait_until([&] { return watcher_->owned(); })) {
            failure_ = "the stand-in tray host did not get its name";
            return;
        }
    }
    x_ = std::make_unique<XClient>(xvfb_.display());
    if (!x_->connected()) {
        failure_ = "no X connection to " + xvfb_.display();
        return;
    }
    if (port_.number() == 0) {
        failure_ = "no loopback port for the inspector";
        return;
    }
    // Comes last because it needs the display, bus address and port, all known to be usable here.
    environment_ = app_environment(home_, xvfb_.display(), bus_.address(), port_.number());
}

TestDesktop::~TestDesktop() = default;

}  // namespace gtk_test
