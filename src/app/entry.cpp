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

// True when some outlived it, and would outlive what they use.
bool tasks_outlive_grace(desktop::Backend& desktop) {
    const auto core = desktop.state<Core>();
    return core && core->runtime.shutdown(task_grace) > 0;
}

}  // namespace

int run(desktop::Backend& desktop, const SetupOptions& setup, const std::function<void()>& started) {
    desktop.set_commands(dispatch);
    // A lost display ends the program where its loop cannot return: the tasks get their grace there too.
    desktop.set_ending([&desktop] { (void)tasks_outlive_grace(desktop); });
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

    if (tasks_outlive_grace(desktop)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace app
