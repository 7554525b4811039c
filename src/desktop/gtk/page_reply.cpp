/*
 * Settles a page's promise once, from whichever thread the answer comes. The copies of a responder
 * share one PageReply; an answer or a last release made off the main thread is posted there. The
 * responder holds `main` by reference, so `main` must outlive its copies.
 */
#include "desktop/gtk/page_reply.hpp"

namespace desktop::gtk {

// Takes its own references, since the answer may come long after the caller has let go of both
// objects; the destructor gives them back.
PageReply::PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

PageReply::~PageReply() {
    // A call nobody answered still settles the page's promise.
    if (!answered_) webkit_script_message_reply_return_error_message(reply_, "The call was not answered.");
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
}

void PageReply::answer(const Result<json::Ordered>& result) {
    if (answered_) return;
    answered_ = true;
    if (!result) {
        webkit_script_message_reply_return_error_message(reply_, result.error().c_str());
        return;
    }
    const std::string text = json::write_compact(*result);
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
}

Responder page_responder(MainThread& main, WebKitScriptMessageReply* reply, JSCContext* context) {
    // Released on the main thread, whichever thread drops the last copy.
    std::shared_ptr<PageReply> shared(new PageReply(reply, context), [&main](PageReply* page) {
        if (main.is_current())
            delete page;
        else
            main.post([page] { delete page; });
    });
    return [&main, shared](Result<json::Ordered> result) {
        if (main.is_current()) return shared->answer(result);
        // The queued work holds a copy of `shared`, which keeps the reply alive until it is
        // answered.
        main.post([shared, result = std::move(result)] { shared->answer(result); });
    };
}

}  // namespace desktop::gtk
