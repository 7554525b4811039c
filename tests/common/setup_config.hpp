#pragma once

#include "app/setup.hpp"
#include "json/json.hpp"
#include "support/result.hpp"

#include <optional>
#include <string>

namespace testing_support {

// A test driver's config file: one JSON object.
Result<json::Value> read_config_object(const std::string& path);

// The config members both test drivers of the app read into its setup:
// "endpoints", "telemetryKey", "version", "updatePublicKey",
// "updateExecutable", "signIn" and "loops". None: `key` is not one of them.
std::optional<Result<void>> read_setup_member(const std::string& key, const json::Value& value,
                                              app::SetupOptions& setup);

}  // namespace testing_support
