#pragma once

#include "build_settings.hpp"
#include "context/context.hpp"
#include "desktop/app.hpp"
#include "net/endpoints.hpp"
#include "oauth/login_waits.hpp"

#include <chrono>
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

// What the process prints, and the crash report says, when setup fails.
std::string setup_failure_message(std::string_view failure);

// Closing "main" or "popover" hides it; launching the app again shows it.
void install_handlers(desktop::App& app);

// The start-up steps that need no window: the store, the clients, telemetry
// and its crash report, the managed Core, the start-up events and the loops.
Result<void> run_setup(desktop::App& app, const SetupOptions& options);

}  // namespace app
