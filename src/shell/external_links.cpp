/*
 * Decides whether a link from the page may open and hands it to the desktop's opener. The link is
 * parsed first, and its host, length, scheme and credentials are checked before anything opens.
 */
#include "shell/external_links.hpp"

#include "build_settings.hpp"
#include "net/url.hpp"

#include <algorithm>

namespace shell {

namespace {

constexpr const char* not_valid = "The link is not valid.";
constexpr const char* not_allowed = "The link cannot open from the app.";
constexpr const char* browser_failed = "The browser could not open.";

bool host_allowed(std::string_view host, const std::vector<std::string>& hosts) {
    if (host.empty()) return false;
    return std::ranges::any_of(hosts, [&](const std::string& entry) {
        if (entry.empty()) return false;
        if (host == entry) return true;
        // The character before the matching ending must be a dot. For the entry "example.com",
        // "a.example.com" passes, while "badexample.com" has a "d" there and is refused.
        return host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.';
    });
}

std::string host_of(const std::string& base_url) {
    auto parsed = net::parse_url(base_url);
    // An address that does not parse yields an empty entry, which host_allowed skips.
    return parsed ? parsed->host : std::string();
}

}  // namespace

std::vector<std::string> link_hosts(const net::Endpoints& endpoints) {
    return {host_of(endpoints.codex_resets), build_settings::link_host_x, build_settings::link_host_x_former};
}

Result<void> open_external_url(desktop::Opener& opener, std::string_view url, const std::vector<std::string>& hosts) {
    const auto parsed = net::parse_url(url);
    if (!parsed) return fail(not_valid);
    const bool allowed = host_allowed(parsed->host, hosts);
    // Counts the bytes of the link as given, not of its parsed form; exactly max_link_bytes still
    // passes.
    if (url.size() > max_link_bytes) return fail(not_allowed);
    if (parsed->scheme != "https" || !parsed->user.empty() || parsed->password || !allowed) return fail(not_allowed);
    // The system's own reason is dropped: the page shows one plain sentence.
    if (!opener.open_url(parsed->text)) return fail(browser_failed);
    return {};
}

}  // namespace shell
