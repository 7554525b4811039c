#include "desktop/gtk/make_desktop.hpp"

#include "context/context.hpp"
#include "desktop/gtk/display_backend.hpp"
#include "desktop/gtk/program_name.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

namespace desktop::gtk {

namespace {

bool has_display(int& argc, char**& argv) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    if (display == nullptr && wayland_display == nullptr) return false;
    apply_display_backend();
    return gtk_init_check(&argc, &argv) != FALSE;
}

}  // namespace

Result<std::unique_ptr<GtkApp>> make_desktop(int argc, char** argv) {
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
    if (!has_display(argc, argv))
        return fail(std::string(context::identity().product_name) +
                    " failed to start: it needs a graphical desktop and found no display.\n");
    name_program_class(identifier);
    g_set_application_name(std::string(context::identity().product_name).c_str());

    GtkAppOptions options;
    for (int i = 0; i < argc; ++i) options.arguments.emplace_back(argv[i]);
    return std::make_unique<GtkApp>(std::move(options));
}

}  // namespace desktop::gtk
