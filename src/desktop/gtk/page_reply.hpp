#pragma once

#include "desktop/gtk/main_thread.hpp"
#include "json/json.hpp"
#include "support/result.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

namespace desktop::gtk {

using Responder = std::function<void(Result<json::Ordered>)>;

// The page's promise for one call. Answering resolves it with the result as
// JSON text or rejects it with the failure text.
class PageReply {
public:
    PageReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~PageReply();
    PageReply(const PageReply&) = delete;
    PageReply& operator=(const PageReply&) = delete;

    // Main thread only; answers after the first are dropped.
    void answer(const Result<json::Ordered>& result);

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    bool answered_ = false;
};

// A responder that may be called, copied and dropped on any thread: the
// answer and the release of the reply happen on the main thread.
Responder page_responder(MainThread& main, WebKitScriptMessageReply* reply, JSCContext* context);

}  // namespace desktop::gtk
