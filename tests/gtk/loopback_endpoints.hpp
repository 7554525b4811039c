#pragma once

#include "json/json.hpp"

#include <string>

namespace gtk_test {

// The loopback app's "endpoints" member: every host it talks to, at `base_url`.
json::Value loopback_endpoints(const std::string& base_url);

}  // namespace gtk_test
