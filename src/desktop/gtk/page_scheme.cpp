/*
 * Answers WebKit's requests for the embedded page's scheme. register_in() ties the scheme to
 * on_page_request(); each request then goes through page_request() to serve_, and the content
 * found, or a plain 404, goes back as a memory stream with its status, type and policy header.
 */
#include "desktop/gtk/page_scheme.hpp"

#include "desktop/gtk/page_address.hpp"

#include <string>
#include <utility>

namespace desktop::gtk {

void PageScheme::register_in(WebKitWebContext* context) {
    const std::string scheme(context::scheme);
    // WebKit keeps `this` as bare user data with no destroy callback, so this object must outlive
    // the requests the context can make.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_page_request, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          scheme.c_str());
}

void PageScheme::on_page_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<PageScheme*>(self)->answer_page_request(request);
}

void PageScheme::answer_page_request(WebKitURISchemeRequest* request) {
    std::optional<context::Served> served;
    if (const auto target = page_request(webkit_uri_scheme_request_get_uri(request)))
        served = serve_(*target);
    const bool found = served.has_value();
    if (!found) served = context::Served{"Not found", "text/plain; charset=utf-8", std::nullopt};

    auto* body = new std::string(std::move(served->bytes));
    // The bytes are lent, not copied: the string lives on the heap and is deleted with the last
    // reference, as WebKit may read the stream after this function returns.
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer text) { delete static_cast<std::string*>(text); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, found ? 200 : 404, nullptr);
    webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (served->content_security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy", served->content_security_policy->c_str());
    // The response takes ownership of the headers, so they are not released below with the others.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
    served_.touch();
}

}  // namespace desktop::gtk
