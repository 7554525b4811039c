/*
 * Opens a URL through the desktop's opener, with one fixed failure text.
 */
#include "oauth/browser.hpp"

namespace oauth {

Result<void> open_browser(desktop::Opener& opener, std::string_view url) {
    if (!opener.open_url(url)) return fail("The browser could not open.");
    return {};
}

}  // namespace oauth
