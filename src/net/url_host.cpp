/*
 * Reads the host through a short-lived curl URL handle; a failure at any step gives no host.
 */
#include "net/url_host.hpp"

#include <curl/curl.h>

#include <memory>

namespace net {

std::optional<std::string> url_host(std::string_view url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle) return std::nullopt;
    // curl reads up to a NUL, which a string_view does not promise.
    const std::string text(url);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* host = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return std::nullopt;
    // The text belongs to the caller, so it is copied before being freed.
    std::string out(host);
    curl_free(host);
    return out;
}

}  // namespace net
