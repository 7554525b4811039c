#pragma once

#include "context/embedded_page.hpp"

#include <string_view>

namespace context {

// The packed entry of a key, or none.
const embedded::Asset* find_asset(std::string_view key);

}  // namespace context
