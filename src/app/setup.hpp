#pragma once

#include "build_settings.hpp"
#include "context/context.hpp"
#include "desktop/app.hpp"
#include "net/endpoints.hpp"
#include "oauth/login_waits.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct SetupOptions {
    net::Endpoints endpoints = net::Endpoints::from_build();
    std::string telemetry_key = build_settings::telemetry_key;
    std::string version = build_settings::version;
    std::chrono::milliseconds provider_timeout{20'000};  // per request, connect to last byte
    bool start_loops = true;
    bool install_crash_report = true;
    bool build_shell = true;  // the two windows and the tray item
    std::string update_public_key{context::update_public_key()};
    // The file a self-update replaces; none: the running executable.
    std::optional<std::filesystem::path> update_executable;
    oauth::LoginWaits login_waits;
};

inline constexpr const char* database_file_name = "pelso-quota.sqlite3";

// Why setup stopped, and the file or folder to blame when there is one.
struct SetupFailure {
    std::string text;
    std::filesystem::path at_fault;  // empty when no file or folder is to blame
    bool at_fault_is_folder = false;
};

// What the process prints, and the crash report says, when setup fails.
std::string setup_failure_message(std::string_view failure);

// What a person who started the app from the desktop's menu is shown, as
// nobody reads its standard error there.
struct SetupFailureNotice {
    std::string heading;
    std::string details;  // the failure, then the file or folder at fault
};
SetupFailureNotice setup_failure_notice(const SetupFailure& failure);

// Closing "main" or "popover" hides it; launching the app again shows it.
void install_handlers(desktop::App& app);

// The start-up steps that need no window: the store, the clients, telemetry
// and its crash report, the managed Core, the start-up events and the loops.
std::expected<void, SetupFailure> run_setup(desktop::App& app, const SetupOptions& options);

}  // namespace app
