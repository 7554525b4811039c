/*
 * Builds the addresses of the embedded page and takes them apart again: page_uri() puts a window's
 * url under page_origin(), and page_request() gives back the path and query, or nothing for
 * another origin or a text that does not parse.
 */
#include "desktop/gtk/page_address.hpp"

#include "context/context.hpp"

#include <glib.h>

namespace desktop::gtk {

namespace {

constexpr std::string_view page_host = "app";

}  // namespace

std::string page_origin() { return std::string(context::scheme) + "://" + std::string(page_host); }

std::string page_uri(std::string_view url) {
    // One slash goes, as one is added below: "/index.html" and "index.html" give the same address.
    if (url.starts_with('/')) url.remove_prefix(1);
    return page_origin() + "/" + std::string(url);
}

std::optional<std::string> page_request(std::string_view uri) {
    const std::string text(uri);
    GError* error = nullptr;
    // Parsed as encoded, so an escape such as %3F stays in the path and is not taken for the start
    // of a query.
    GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &error);
    if (parsed == nullptr) {
        g_error_free(error);
        return std::nullopt;
    }
    std::optional<std::string> request;
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    // Our origin only: no user, no port, exactly our host.
    if (scheme != nullptr && g_ascii_strcasecmp(scheme, std::string(context::scheme).c_str()) == 0 &&
        host != nullptr && std::string_view(host) == page_host && g_uri_get_userinfo(parsed) == nullptr &&
        g_uri_get_port(parsed) == -1) {
        std::string path = g_uri_get_path(parsed);
        if (!path.starts_with('/')) path.insert(path.begin(), '/');
        if (const char* query = g_uri_get_query(parsed)) path += std::string("?") + query;
        request = std::move(path);
    }
    g_uri_unref(parsed);
    return request;
}

bool is_page_uri(std::string_view uri) { return page_request(uri).has_value(); }

}  // namespace desktop::gtk
