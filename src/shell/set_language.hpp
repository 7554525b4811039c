#pragma once

#include "db/database.hpp"
#include "desktop/app.hpp"
#include "support/result.hpp"
#include "telemetry/telemetry.hpp"

#include <string>

namespace shell {

// Stores the language and relabels the tray item's menu and tooltip in it.
// Main thread only. Publishes nothing: the page switches its own texts.
Result<void> set_language(desktop::App& app, const db::Database& database, const telemetry::Telemetry& telemetry,
                          const std::string& locale);

}  // namespace shell
