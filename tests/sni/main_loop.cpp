/*
 * Turns GLib's asynchronous D-Bus calls into blocking ones for tests. call() sends the request and
 * then iterates the default main context until the reply is in, and property() builds on it. Other
 * callbacks on that context run during the wait, so recorded state may change inside a call.
 */
#include "sni/main_loop.hpp"

namespace sni_test {

Variant parse(const char* text) { return Variant(g_variant_parse(nullptr, text, nullptr, nullptr, nullptr)); }

std::string print(GVariant* value) {
    if (value == nullptr) return "(none)";
    gchar* text = g_variant_print(value, TRUE);
    std::string printed = text;
    g_free(text);
    return printed;
}

// The timer does more than set the flag: it wakes the blocking iteration, which could otherwise
// sleep on with no events.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    bool expired = false;
    const guint guard = g_timeout_add(
        static_cast<guint>(limit.count()),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    // An expired timer has already removed itself. One still pending must go, because it points at
    // a local variable.
    if (!expired) g_source_remove(guard);
    // Asking once more lets a condition met at the very last moment count.
    return done();
}

namespace {

struct Pending {
    bool finished = false;
    Reply reply;
};

void finished(GObject* source, GAsyncResult* result, gpointer data) {
    auto& pending = *static_cast<Pending*>(data);
    GError* error = nullptr;
    pending.reply.value = Variant(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    if (error != nullptr) {
        pending.reply.error = error->message;
        g_error_free(error);
    }
    pending.finished = true;
}

}  // namespace

Reply call(GDBusConnection* bus, const std::string& destination, const char* path, const char* interface,
           const char* method, GVariant* parameters) {
    Pending pending;
    g_dbus_connection_call(bus, destination.c_str(), path, interface, method, parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, finished, &pending);
    if (!run_until([&] { return pending.finished; })) {
        // The call still holds `pending`; wait it out rather than leave it dangling.
        while (!pending.finished) g_main_context_iteration(nullptr, TRUE);
    }
    return std::move(pending.reply);
}

Variant property(GDBusConnection* bus, const std::string& destination, const char* path, const char* interface,
                 const char* name) {
    Reply reply = call(bus, destination, path, "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", interface, name));
    // A failed call gives an empty Variant, and its error text is dropped.
    if (!reply.value) return {};
    GVariant* boxed = nullptr;
    g_variant_get(reply.value.get(), "(v)", &boxed);
    return Variant(boxed);
}

}  // namespace sni_test
