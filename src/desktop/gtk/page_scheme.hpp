#pragma once

#include "context/context.hpp"
#include "desktop/gtk/quiet_trim.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace desktop::gtk {

// The embedded page's own URI scheme: each request of a view answered from
// `serve`, "Not found" where it has nothing. Main thread only.
class PageScheme {
public:
    using Serve = std::function<std::optional<context::Served>(std::string_view path_and_query)>;

    explicit PageScheme(Serve serve) : serve_(std::move(serve)) {}
    PageScheme(const PageScheme&) = delete;
    PageScheme& operator=(const PageScheme&) = delete;

    // The scheme, as secure, in the context; it must outlive the context.
    void register_in(WebKitWebContext* context);

private:
    static void on_page_request(WebKitURISchemeRequest* request, gpointer self);
    void answer_page_request(WebKitURISchemeRequest* request);

    Serve serve_;
    // The page's files come in bursts (a load of each view); their copies' pages go back after each.
    QuietTrim served_{2000};
};

}  // namespace desktop::gtk
