/*
 * Maps an asset key to its MIME type by the text from the last dot on. The comparison is exact, so
 * ".PNG" is unknown and gets the general binary type.
 */
#include "context/content_type.hpp"

#include <array>
#include <utility>

namespace context {
namespace {

using namespace std::string_view_literals;

// What a static export holds. The serialized page payloads (.txt) must be
// text/plain: the page's router accepts nothing else for them.
constexpr std::array extension_types{
    std::pair{".html"sv, "text/html"sv},
    std::pair{".js"sv, "text/javascript"sv},
    std::pair{".css"sv, "text/css"sv},
    std::pair{".txt"sv, "text/plain"sv},
    std::pair{".json"sv, "application/json"sv},
    std::pair{".svg"sv, "image/svg+xml"sv},
    std::pair{".png"sv, "image/png"sv},
    std::pair{".jpg"sv, "image/jpeg"sv},
    std::pair{".jpeg"sv, "image/jpeg"sv},
    std::pair{".gif"sv, "image/gif"sv},
    std::pair{".webp"sv, "image/webp"sv},
    std::pair{".ico"sv, "image/x-icon"sv},
    std::pair{".woff"sv, "font/woff"sv},
    std::pair{".woff2"sv, "font/woff2"sv},
    std::pair{".map"sv, "application/json"sv},
};

}  // namespace

std::string_view content_type(std::string_view key) {
    const auto slash = key.rfind('/');
    const auto dot = key.rfind('.');
    // A dot before the last slash belongs to a directory: in "/v1.2/readme" the dot is at 3 and
    // the slash at 5, so there is no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    // The dot is kept, as in the table; "/app.js.map" gives ".map".
    const auto extension = key.substr(dot);
    // The returned view points at a literal, so it stays valid after the key is gone.
    for (const auto& [known, type] : extension_types)
        if (known == extension) return type;
    return "application/octet-stream";
}

}  // namespace context
