#include "gtk/xvfb.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace gtk_test {

namespace {

void end_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

}  // namespace

Xvfb::Xvfb() {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        failure_ = "no pipe for Xvfb";
        return;
    }
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_set_child_setup(launcher, end_with_parent, nullptr, nullptr);
    // The server picks a free display and writes its number to fd 3. Only
    // the abstract socket: no socket file or lock file in /tmp to leave behind.
    g_subprocess_launcher_take_fd(launcher, pipe_ends[1], 3);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -nocursor: the server draws no cursor into its framebuffer, not even
    // one a window sets, so no capture of the screen can hold one.
    GError* error = nullptr;
    server_ = g_subprocess_launcher_spawn(launcher, &error, "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-nolisten",
                                          "unix", "-screen", "0", screen.c_str(), "-nocursor", nullptr);
    g_object_unref(launcher);
    if (server_ == nullptr) {
        failure_ = std::string("Xvfb did not start: ") + error->message;
        g_clear_error(&error);
        close(pipe_ends[0]);
        return;
    }
    std::string number;
    char c = 0;
    while (read(pipe_ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_ends[0]);
    if (number.empty()) {
        failure_ = "Xvfb named no display";
        return;
    }
    display_ = ":" + number;
}

Xvfb::~Xvfb() {
    if (server_ == nullptr) return;
    g_subprocess_force_exit(server_);
    g_subprocess_wait(server_, nullptr, nullptr);
    g_object_unref(server_);
}

}  // namespace gtk_test
