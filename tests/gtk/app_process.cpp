/*
 * Starts a program as a child process and follows its life through GLib's main loop. The
 * constructor spawns it and registers an asynchronous wait whose callback sets ended_. That flag
 * changes only while the default main context is iterated, which wait_until does, so wait_exit and
 * the destructor both go through it.
 */
#include "gtk/app_process.hpp"

#include <sys/prctl.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace gtk_test {

namespace {

// Runs in the child between fork and exec; the setting survives the exec of an ordinary program.
void end_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }

}  // namespace

// The condition is tested before the clock, so one that already holds succeeds even with a limit
// of zero. Each round handles the events that are ready without blocking, then sleeps 20 ms.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

AppProcess::AppProcess(const std::string& executable, const std::map<std::string, std::string>& environment,
                       const std::filesystem::path& stderr_file, const std::vector<std::string>& arguments)
    : stderr_file_(stderr_file) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    std::vector<gchar*> envp;
    // The pointers are taken only once entries is complete: growing the vector could move its
    // strings and leave earlier pointers dangling.
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    g_subprocess_launcher_set_environ(launcher, envp.data());
    g_subprocess_launcher_set_stderr_file_path(launcher, stderr_file.c_str());
    g_subprocess_launcher_set_child_setup(launcher, end_with_parent, nullptr, nullptr);
    GError* error = nullptr;
    std::vector<const gchar*> argv{executable.c_str()};
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    // On failure process_ stays null, which the other methods test for, and the reason is kept in
    // failure_.
    if (process_ == nullptr) {
        failure_ = std::string("the app did not start: ") + error->message;
        g_clear_error(&error);
        return;
    }
    pid_ = std::stoi(g_subprocess_get_identifier(process_));
    // The callback holds a bare pointer to this object, which is why the class cannot be copied
    // and the destructor waits.
    g_subprocess_wait_async(
        process_, nullptr,
        [](GObject*, GAsyncResult*, gpointer self) { static_cast<AppProcess*>(self)->ended_ = true; }, this);
}

AppProcess::~AppProcess() {
    if (process_ == nullptr) return;
    // The wait's callback names this object: let it fire before going.
    if (!ended_) g_subprocess_force_exit(process_);
    wait_until([this] { return ended_; }, std::chrono::seconds(10));
    g_object_unref(process_);
}

// Empty in three cases: the program never started, it was still running at the limit, or a signal
// ended it. GLib allows the exit status to be read only after a normal exit, hence the check
// before it.
std::optional<int> AppProcess::wait_exit(std::chrono::milliseconds limit) {
    if (process_ == nullptr || !wait_until([this] { return ended_; }, limit)) return std::nullopt;
    if (g_subprocess_get_if_exited(process_) == FALSE) return std::nullopt;
    return g_subprocess_get_exit_status(process_);
}

// Reads the file afresh on each call, so a running app's output so far is included; a file that
// cannot be opened gives an empty text.
std::string AppProcess::stderr_text() const {
    std::ifstream in(stderr_file_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace gtk_test
