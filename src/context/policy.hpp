#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace context {

// The hashes a page's scripts are allowed by: every script file's, then the
// page's own inline scripts' in document order.
std::vector<std::string_view> script_hashes(std::string_view key);

// The policy text sent with a page: script-src gets 'self' once, then the
// hashes of script_hashes(key).
std::string page_policy(std::string_view key);

}  // namespace context
