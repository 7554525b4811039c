#pragma once

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gtk_test {

// Iterates the default main context (the test's D-Bus peers answer there)
// until `done`; `limit` only ends a hang, it is no expectation of speed
// (a loaded two-core machine takes tens of seconds to bring a page up).
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(90));

// One run of the real app, or of a program of the test's desktop, with an
// environment of the test's making. It is killed when this object ends, or
// with the test process.
class AppProcess {
public:
    // `environment` replaces the test's own; stderr goes to `stderr_file`.
    AppProcess(const std::string& executable, const std::map<std::string, std::string>& environment,
               const std::filesystem::path& stderr_file, const std::vector<std::string>& arguments = {});
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    bool started() const { return process_ != nullptr; }
    const std::string& failure() const { return failure_; }
    int pid() const { return pid_; }
    // Whether it still runs, as far as the main context has heard.
    bool running() const { return process_ != nullptr && !ended_; }
    // The exit status once it ended by itself, waiting up to `limit` (a hang's end).
    std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(90));
    std::string stderr_text() const;

private:
    GSubprocess* process_ = nullptr;
    int pid_ = 0;
    bool ended_ = false;
    std::filesystem::path stderr_file_;
    std::string failure_;
};

}  // namespace gtk_test
