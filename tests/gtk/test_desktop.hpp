#pragma once

// The desktop a GUI test runs the app on, of the test's own: an X server, a
// private session bus with (unless a real panel brings its own) a stand-in
// for the tray host, an X client on the display, a loopback port for the
// app's inspector, and the environment the app runs with in a home folder.

#include "common/temp_dir.hpp"
#include "gtk/page_inspector.hpp"
#include "gtk/x_client.hpp"
#include "gtk/xvfb.hpp"
#include "sni/fake_watcher.hpp"
#include "sni/private_bus.hpp"

#include <map>
#include <memory>
#include <string>

namespace gtk_test {

class TestDesktop {
public:
    enum class TrayHost { StandIn, None };

    explicit TestDesktop(TrayHost host = TrayHost::StandIn);
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    // Empty when everything is ready; else what is not.
    const std::string& failure() const { return failure_; }

    const testing_support::TempDir& home() const { return home_; }
    // What the app gets (see app_environment); a test may add to it before a start.
    std::map<std::string, std::string>& environment() { return environment_; }
    const std::string& display() const { return xvfb_.display(); }
    const sni_test::PrivateBus& bus() const { return bus_; }
    // The stand-in tray host; only with TrayHost::StandIn.
    sni_test::FakeWatcher& watcher() { return *watcher_; }
    XClient& x() { return *x_; }
    int inspector_port() const { return port_.number(); }

private:
    testing_support::TempDir home_{testing_support::TempDir::Kept::WhenTheTestFailed};
    Xvfb xvfb_;
    sni_test::PrivateBus bus_;
    std::unique_ptr<sni_test::FakeWatcher> watcher_;
    std::unique_ptr<XClient> x_;
    InspectorPort port_;
    std::map<std::string, std::string> environment_;
    std::string failure_;
};

}  // namespace gtk_test
