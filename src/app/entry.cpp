#include "app/entry.hpp"

#include "app/commands.hpp"
#include "app/core.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

// Long enough for the loops to see their stop; a request still in flight is abandoned.
constexpr auto task_grace = std::chrono::milliseconds(1500);

}  // namespace

int run(desktop::Backend& desktop, const SetupOptions& setup, const std::function<void()>& started) {
    desktop.set_commands(dispatch);
    const int status = desktop.run([&desktop, &setup, &started] {
        if (auto ready = run_setup(desktop, setup); !ready) {
            std::fprintf(stderr, "%s\n", setup_failure_message(ready.error().text).c_str());
            std::fflush(stderr);
            // Started from the desktop's menu, nobody reads standard error.
            const auto notice = setup_failure_notice(ready.error());
            desktop.show_failure(notice.heading, notice.details);
            desktop.exit(1);
            return;
        }
        if (started) started();
    });

    // Tasks still running after the grace would outlive what they use.
    if (const auto core = desktop.state<Core>(); core && core->runtime.shutdown(task_grace) > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace app
