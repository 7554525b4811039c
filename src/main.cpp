/*
 * Makes the desktop and runs the app on it; if making it fails, prints the error and exits with 1.
 */
#include "app/entry.hpp"
#include "desktop/gtk/make_desktop.hpp"
#include "support/file_mask.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    support::keep_created_files_private();
    auto desktop = desktop::gtk::make_desktop(argc, argv);
    if (!desktop) {
        std::fputs(desktop.error().c_str(), stderr);
        return 1;
    }
    return app::run(**desktop, app::SetupOptions{});
}
