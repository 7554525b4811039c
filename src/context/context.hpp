#pragma once

#include "desktop/image.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The read-only record the desktop needs before it opens a window: identity,
// the embedded page with its security policy, and the windows' permissions.
namespace context {

struct Identity {
    std::string_view product_name;  // "Pelso AI Quota Tracker"
    std::string_view version;       // "0.12.0"
    std::string_view identifier;    // "com.pelso.quota"
    std::string_view authors;       // "Pelso"
    std::string_view description;   // "A local AI subscription quota tracker"
    std::string_view package_name;  // "pelso-quota"
};
const Identity& identity();

// The custom URI scheme the web views load the embedded page from.
inline constexpr std::string_view scheme = "pelso";

// An embedded asset by its key ("/index.html", "/providers/claude.png"),
// decompressed; none when the build holds no such key.
std::optional<std::string> asset(std::string_view key);

// The answer to a request of the page: its path with an optional query.
struct Served {
    std::string bytes;
    std::string content_type;
    std::optional<std::string> content_security_policy;  // HTML pages only
};
std::optional<Served> serve(std::string_view path_and_query);

// Whether a framework command ("plugin:window|set_size") may be called by the
// page of the window with this label.
bool allowed(std::string_view command, std::string_view window_label);

// The 32 x 32 application icon.
std::optional<desktop::Image> default_window_icon();

// The self-update public key (a build setting; empty when the build has none).
std::string_view update_public_key();

}  // namespace context
