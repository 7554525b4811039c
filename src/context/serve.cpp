#include "context/asset_map.hpp"
#include "context/content_type.hpp"
#include "context/context.hpp"
#include "context/policy.hpp"

#include <curl/curl.h>

#include <climits>
#include <memory>

namespace context {
namespace {

// Invalid escapes are kept as they stand; they match no key anyway.
std::string percent_decode(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::string(text);
    int length = 0;
    const std::unique_ptr<char, decltype(&curl_free)> decoded(
        curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length), &curl_free);
    if (!decoded) return std::string(text);
    return {decoded.get(), static_cast<std::size_t>(length)};
}

// The request's path as a key: query dropped, one trailing "/" dropped,
// percent-decoded; the empty path is the main page.
std::string requested_key(std::string_view path_and_query) {
    auto path = path_and_query.substr(0, path_and_query.find('?'));
    if (path.ends_with('/')) path.remove_suffix(1);
    auto decoded = percent_decode(path);
    if (decoded.empty()) return "/index.html";
    if (!decoded.starts_with('/')) decoded.insert(decoded.begin(), '/');
    return decoded;
}

// Every path that matches nothing gets the main page, never the not-found
// page: the page routes by its own query, not by path.
const embedded::Asset* resolve(const std::string& key) {
    for (const auto& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")})
        if (const auto* entry = find_asset(candidate)) return entry;
    return nullptr;
}

}  // namespace

std::optional<Served> serve(std::string_view path_and_query) {
    const auto* entry = resolve(requested_key(path_and_query));
    if (entry == nullptr) return std::nullopt;
    auto bytes = asset(entry->key);
    if (!bytes) return std::nullopt;
    Served served{.bytes = std::move(*bytes), .content_type = std::string(content_type(entry->key)),
                  .content_security_policy = std::nullopt};
    if (entry->key.ends_with(".html")) served.content_security_policy = page_policy(entry->key);
    return served;
}

}  // namespace context
