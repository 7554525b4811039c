#pragma once

#include "codex_resets/feed.hpp"
#include "db/database.hpp"
#include "oauth/login_sessions.hpp"
#include "oauth/login_waits.hpp"
#include "oauth/provider_api.hpp"
#include "runtime/mutex.hpp"
#include "runtime/runtime.hpp"
#include "telemetry/telemetry.hpp"

#include <filesystem>
#include <memory>

namespace app {

// The one shared state of the running app. Read-only after setup; copies are
// cheap and share the clients, the locks and the runtime.
struct Core {
    db::Database database;
    std::filesystem::path data_dir;  // base of the credentials files
    telemetry::Telemetry telemetry;
    oauth::ProviderApi provider;  // the provider client (20 s) and the hosts it talks to
    std::shared_ptr<runtime::Mutex> refresh_lock;
    runtime::Runtime runtime;  // tasks: task commands, loops, telemetry sends
    oauth::LoginSessions logins;     // sign-ins in progress
    oauth::LoginWaits login_waits;   // how sign-ins wait and poll
    // The reset-status feed's last answer, shared by every copy.
    std::shared_ptr<::codex_resets::Cache> codex_resets = std::make_shared<::codex_resets::Cache>();
};

}  // namespace app
