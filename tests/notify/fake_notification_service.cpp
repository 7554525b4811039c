/*
 * Answers desktop notification calls on a test bus and records what was posted. One thread owns
 * the connection and runs a GLib main loop, which delivers each call to on_call; from there it is
 * either held or passed on to be answered. Tests change the behaviour and read the records from
 * their own thread, so the settings, held calls and records are shared under one mutex. The
 * constructor returns only once the thread has finished its start, and the destructor answers held
 * calls before it stops the loop.
 */
#include "notify/fake_notification_service.hpp"

#include <algorithm>

namespace notify_test {

namespace {

// GDBus checks incoming calls against this description and itself refuses unknown methods and
// wrong argument types. The handler can therefore unpack arguments without checking their types
// again.
constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

}  // namespace

FakeNotificationService::FakeNotificationService(const std::string& bus_address, std::vector<std::string> capabilities)
    : capabilities_(std::move(capabilities)),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)) {
    // Started once every member exists.
    thread_ = std::thread([this, bus_address] { serve(bus_address); });
    std::unique_lock lock(mutex_);
    // started_ is set even when the bus could not be reached, so this wait ends either way;
    // ready() tells whether the name was obtained.
    changed_.wait(lock, [&] { return started_; });
}

FakeNotificationService::~FakeNotificationService() {
    answer_held();
    // The quit is queued on the service's context and so runs in its thread. Should the loop not
    // have begun yet, the request waits for it and is not lost.
    g_main_context_invoke(
        context_, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    // The thread uses the loop and the context until it ends, so they are released only after the
    // join.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void FakeNotificationService::serve(std::string address) {
    // GDBus delivers calls and name callbacks to the context that is the thread's default when
    // they are registered. This must therefore come before the connection is made.
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    guint owner = 0;
    guint registration = 0;
    if (bus != nullptr) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
        // The object is registered before the name is requested, so a caller that sees the name
        // also finds the object. The registration keeps its own reference to the interface, which
        // lets the node go at once.
        registration = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0],
                                                         &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // Without flags the request is queued if another owner holds the name, and the second
        // callback reports that. One of the two callbacks therefore settles the matter.
        owner = g_bus_own_name_on_connection(
            bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeNotificationService*>(self)->named(true); },
            [](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeNotificationService*>(self)->named(false); },
            this, nullptr);
        // Until the name is settled callers could find no service.
        while (!name_settled_) g_main_context_iteration(context_, TRUE);
    }
    {
        std::lock_guard lock(mutex_);
        started_ = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    // Taken down in reverse order: the name first, then the object, then the connection both
    // depend on.
    if (owner != 0) g_bus_unown_name(owner);
    if (registration != 0) g_dbus_connection_unregister_object(bus, registration);
    if (bus != nullptr) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
}

void FakeNotificationService::named(bool owned) {
    name_settled_ = true;
    std::lock_guard lock(mutex_);
    // Once set, ready_ stays set, even if the name is lost later.
    ready_ = ready_ || owned;
}

bool FakeNotificationService::ready() const {
    std::lock_guard lock(mutex_);
    return ready_;
}

void FakeNotificationService::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* service = static_cast<FakeNotificationService*>(self);
    {
        std::lock_guard lock(service->mutex_);
        if (service->silent_) {
            // The call is kept by not answering it. Its parameters get a reference of their own,
            // and both lists grow together under the lock, so equal indexes belong to the same
            // call.
            service->held_.emplace_back(method, invocation);
            service->held_parameters_.push_back(g_variant_ref(parameters));
            return;
        }
    }
    // Called with the lock released, since answer() takes the same mutex, which cannot be locked
    // twice by one thread.
    service->answer(method, parameters, invocation);
}

// Runs on the service thread for direct calls and on the caller's thread for held ones. A held
// call meets the refusal or failure in force when it is answered, not when it arrived.
void FakeNotificationService::answer(const std::string& method, GVariant* parameters,
                                     GDBusMethodInvocation* invocation) {
    std::optional<std::string> refusal;
    {
        std::lock_guard lock(mutex_);
        refusal = refusal_;
    }
    if (refusal) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                   refusal->c_str());
        return;
    }
    if (method == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "pelso-tests", "1.0", "1.2"));
        return;
    }
    if (method == "GetCapabilities") {
        GVariantBuilder names;
        g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
        for (const auto& name : capabilities_) g_variant_builder_add(&names, "s", name.c_str());
        // Building the tuple uses up the builder, so it needs no clearing.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &names));
        return;
    }
    // Only Notify is left here, as the interface declares just three methods.
    Posted posted;
    const gchar *app_name = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    GVariant* actions = nullptr;
    GVariant* hints = nullptr;
    // The "&" strings are borrowed from the parameters and are copied into the record below. The
    // "@" values come with references, which are released once the hints are read.
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app_name, &posted.replaces_id, &icon, &summary, &body,
                  &actions, &hints, &posted.expire_timeout);
    posted.app_name = app_name;
    posted.app_icon = icon;
    posted.summary = summary;
    posted.body = body;
    gsize count = 0;
    const gchar** action_names = g_variant_get_strv(actions, &count);
    posted.actions.assign(action_names, action_names + count);
    // Only the array was allocated; its strings belong to the variant and have been copied by now.
    g_free(static_cast<gpointer>(action_names));
    GVariantIter iter;
    g_variant_iter_init(&iter, hints);
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
        posted.hints.emplace_back(name);
        // An "image-data" hint of another type is still listed by name, but its header stays empty
        // and its size 0.
        if (std::string(name) == "image-data" && g_variant_is_of_type(value, G_VARIANT_TYPE("(iiibiiay)"))) {
            gint32 w = 0, h = 0, stride = 0, bits = 0, channels = 0;
            gboolean alpha = FALSE;
            GVariant* data = nullptr;
            g_variant_get(value, "(iiibii@ay)", &w, &h, &stride, &alpha, &bits, &channels, &data);
            // A 2 by 1 picture with alpha, 8 bits and 4 channels in rows of 8 bytes reads "(2, 1,
            // 8, true, 8, 4)".
            posted.image_header = "(" + std::to_string(w) + ", " + std::to_string(h) + ", " + std::to_string(stride) +
                                  ", " + (alpha ? "true" : "false") + ", " + std::to_string(bits) + ", " +
                                  std::to_string(channels) + ")";
            // The elements are single bytes, so the size of the array is the number of pixel bytes
            // sent.
            posted.image_bytes = g_variant_get_size(data);
            g_variant_unref(data);
        }
        g_variant_unref(value);
    }
    // Sorted so that a comparison does not depend on the order in which the sender filled the
    // dictionary.
    std::sort(posted.hints.begin(), posted.hints.end());
    g_variant_unref(actions);
    g_variant_unref(hints);

    std::uint32_t id = 0;
    std::optional<std::string> failure;
    {
        std::lock_guard lock(mutex_);
        failure = notify_failure_;
        // A failed Notify is not recorded and uses up no id. Recording and numbering share one
        // lock, so the first recorded post gets 1, the second 2. A new id is given even when
        // replaces_id names an earlier post.
        if (!failure) {
            posted_.push_back(std::move(posted));
            id = next_id_++;
        }
    }
    if (failure) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", failure->c_str());
        return;
    }
    // Sent after the record is stored, so a caller that has its id will find the post in posted().
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
}

void FakeNotificationService::set_silent(bool silent) {
    std::lock_guard lock(mutex_);
    // Ending the silence affects later calls only; those already held wait for answer_held().
    silent_ = silent;
}

void FakeNotificationService::fail_notify_with(std::string message) {
    std::lock_guard lock(mutex_);
    // Stays in force for later calls until another message replaces it; nothing clears it.
    notify_failure_ = std::move(message);
}

void FakeNotificationService::refuse_calls_with(std::string message) {
    std::lock_guard lock(mutex_);
    // Checked before the method is looked at, so it takes precedence over a Notify failure.
    refusal_ = std::move(message);
}

void FakeNotificationService::answer_held() {
    std::vector<std::pair<std::string, GDBusMethodInvocation*>> calls;
    std::vector<GVariant*> parameters;
    {
        std::lock_guard lock(mutex_);
        // Both lists are taken out in one locked step and answered afterwards, because answer()
        // locks the mutex itself. Calls that arrive meanwhile go into the emptied lists.
        calls.swap(held_);
        parameters.swap(held_parameters_);
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        answer(calls[i].first, parameters[i], calls[i].second);
        // Gives back the reference taken when the call was held.
        g_variant_unref(parameters[i]);
    }
}

// Returns a copy, so the caller can read it while the service thread adds more.
std::vector<Posted> FakeNotificationService::posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

std::size_t FakeNotificationService::held() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

}  // namespace notify_test
