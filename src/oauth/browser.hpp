#pragma once

#include "desktop/opener.hpp"
#include "support/result.hpp"

#include <string_view>

namespace oauth {

// Fails only with "The browser could not open."; the opener's own text is dropped.
Result<void> open_browser(desktop::Opener& opener, std::string_view url);

}  // namespace oauth
