#pragma once

#include "desktop/opener.hpp"
#include "net/endpoints.hpp"
#include "support/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Opening web addresses from the page in the default browser.
namespace shell {

inline constexpr std::size_t max_link_bytes = 2048;

// The hosts whose addresses open, with their subdomains: the Codex
// reset-status site's, then the X social network's current and former names.
// An entry the build leaves empty allows nothing.
std::vector<std::string> link_hosts(const net::Endpoints& endpoints);

// The body of open_external_url: only https addresses without credentials on
// an allowed host, at most max_link_bytes long, open, and in their parsed,
// normalised form rather than as given.
Result<void> open_external_url(desktop::Opener& opener, std::string_view url, const std::vector<std::string>& hosts);

}  // namespace shell
