#pragma once

#include "desktop/app.hpp"
#include "json/json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// A message channel of the page (download progress, say). It comes to a
// command as the argument {"__channel__": "<id>"}; what the native side posts
// reaches the page as the event channel_event(id), which only that channel
// listens to.
inline std::optional<std::string> channel_id(const json::Value& argument) {
    if (!argument.is_object()) return std::nullopt;
    const auto id = argument.find("__channel__");
    if (id == argument.end() || !id->is_string()) return std::nullopt;
    const auto& text = id->get_ref<const std::string&>();
    if (text.empty() || text.size() > 64) return std::nullopt;
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return std::nullopt;
    return text;
}

inline std::string channel_event(std::string_view id) { return "__channel__:" + std::string(id); }

inline void post_to_channel(App& app, std::string_view id, const json::Ordered& message) {
    app.emit(channel_event(id), message);
}

}  // namespace desktop
