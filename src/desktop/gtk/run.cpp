#include "desktop/gtk/run.hpp"

#include "app/commands.hpp"
#include "app/core.hpp"
#include "app/setup.hpp"
#include "context/context.hpp"
#include "desktop/gtk/display_backend.hpp"
#include "desktop/gtk/failure_dialog.hpp"
#include "desktop/gtk/gtk_app.hpp"
#include "desktop/gtk/program_name.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace desktop::gtk {

namespace {

constexpr const char* no_display_text = "Pelso AI Quota Tracker needs a graphical desktop: no display was found.\n";
// Long enough for the loops to see their stop; a request still in flight is abandoned.
constexpr auto task_grace = std::chrono::milliseconds(1500);

bool has_display(int& argc, char**& argv) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    if (display == nullptr && wayland_display == nullptr) return false;
    apply_display_backend();
    return gtk_init_check(&argc, &argv) != FALSE;
}

}  // namespace

int run(int argc, char** argv) { return run(argc, argv, app::SetupOptions{}); }

int run(int argc, char** argv, app::SetupOptions setup) {
    // Before any thread exists. The views draw in the web process's memory and
    // hand it over as shared memory: half the web process's memory of the
    // GPU-buffer path, and no blank windows where those buffers fail. A user's
    // own setting stands.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // JavaScriptCore's compilers kept about 27 MB in the web process of an
    // idle dashboard, which runs little script; its interpreter is quick
    // enough for the page. The web process inherits this. A user's own
    // setting stands here too.
    g_setenv("JSC_useJIT", "false", FALSE);
    const std::string identifier(context::identity().identifier);
    name_program(identifier);
    if (!has_display(argc, argv)) {
        std::fputs(no_display_text, stderr);
        return 1;
    }
    name_program_class(identifier);
    g_set_application_name(std::string(context::identity().product_name).c_str());

    GtkAppOptions options;
    for (int i = 0; i < argc; ++i) options.arguments.emplace_back(argv[i]);
    options.commands = [](App& app, const std::string& name, json::Value args,
                          std::function<void(Result<json::Ordered>)> respond) {
        app::dispatch(app, name, std::move(args), std::move(respond));
    };
    GtkApp desktop(std::move(options));

    const int status = desktop.run([&desktop, &setup] {
        if (auto ready = app::run_setup(desktop, setup); !ready) {
            std::fprintf(stderr, "%s\n", app::setup_failure_message(ready.error().text).c_str());
            std::fflush(stderr);
            // Started from the desktop's menu, nobody reads standard error.
            const auto notice = app::setup_failure_notice(ready.error());
            show_failure_dialog(notice.heading, notice.details);
            desktop.exit(1);
        }
    });

    // Tasks still running after the grace would outlive what they use.
    if (const auto core = desktop.state<app::Core>(); core && core->runtime.shutdown(task_grace) > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace desktop::gtk
