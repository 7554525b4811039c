/*
 * Asks the desktop's notification service questions, and posts to it, through blocking D-Bus
 * calls. Each public operation of the class fixes one deadline, gets a bus reference and sends its
 * methods through `call`, which turns the time left into that call's timeout. A returned error is
 * sorted into silence, no service or a refusal, and each operation puts these into its own terms:
 * a state word, a bool or a failure text. Posting takes two calls, since the service's
 * capabilities decide how the body is written.
 */
#include "notify/freedesktop.hpp"

#include "glib_owned/owned.hpp"

#include <algorithm>
#include <array>

namespace notify::freedesktop {

namespace {

constexpr const char* interface_name = "org.freedesktop.Notifications";

using glib_owned::Error;
using glib_owned::Variant;
using Bus = glib_owned::Object<GDBusConnection>;

using Clock = std::chrono::steady_clock;

// Owns both results of a call. Check `error` first: `value` may be read only when there is none.
struct Reply {
    Variant value;  // empty on error
    Error error;
};

// The bus given, or the session bus; empty when there is none.
Bus bus_for(GDBusConnection* given) {
    // The extra reference matches the one g_bus_get_sync hands over below, so the returned owner
    // can release its own in either case.
    if (given != nullptr) return Bus(static_cast<GDBusConnection*>(g_object_ref(given)));
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    return Bus(session);
}

// One method call on the service that waits until `deadline` at most.
// Without the "no auto start" flag the bus may start an activatable service.
Reply call(GDBusConnection* bus, const char* method, GVariant* parameters, const char* reply_type,
           Clock::time_point deadline) {
    // Rounding up and the lower bound of 1 keep the timeout positive: 0.4 ms left gives 1, and so
    // does a deadline passed 20 ms ago. A raw -1 would instead ask GLib for its default timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int timeout = static_cast<int>(std::clamp<long long>(left, 1, G_MAXINT));
    GError* error = nullptr;
    // A floating `parameters` is consumed by the call. A reply of another type than `reply_type`
    // comes back as an error, so code that sees no error can rely on the shape of the value.
    GVariant* value =
        g_dbus_connection_call_sync(bus, service_name, object_path, interface_name, method, parameters,
                                    G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, timeout, nullptr, &error);
    return {Variant(value), Error(error)};
}

// Running out of time is reported in more than one way: by GLib's own timer as an I/O error, or as
// a D-Bus error saying that no reply came.
bool is_silence(const GError* error) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT);
}

// Nobody owns the name and nothing could be started for it, or the bus is gone.
bool is_no_service(const GError* error) {
    static constexpr std::array codes{
        G_DBUS_ERROR_SERVICE_UNKNOWN,        G_DBUS_ERROR_NAME_HAS_NO_OWNER,     G_DBUS_ERROR_SPAWN_EXEC_FAILED,
        G_DBUS_ERROR_SPAWN_FORK_FAILED,      G_DBUS_ERROR_SPAWN_CHILD_EXITED,    G_DBUS_ERROR_SPAWN_CHILD_SIGNALED,
        G_DBUS_ERROR_SPAWN_FAILED,           G_DBUS_ERROR_SPAWN_SETUP_FAILED,    G_DBUS_ERROR_SPAWN_CONFIG_INVALID,
        G_DBUS_ERROR_SPAWN_SERVICE_INVALID,  G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND,
        G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID, G_DBUS_ERROR_SPAWN_FILE_INVALID, G_DBUS_ERROR_SPAWN_NO_MEMORY};
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) return true;
    return std::ranges::any_of(codes, [&](GDBusError code) { return g_error_matches(error, G_DBUS_ERROR, code); });
}

// The service's own complaint, without the D-Bus error name in front.
std::string message_of(GError* error) {
    g_dbus_error_strip_remote_error(error);
    return error->message;
}

// Serves both calls made by `show`. Silence has its own text because a timeout does not tell
// whether the service acted on the call.
std::string show_failure(GError* error) {
    if (is_silence(error)) return desktop::notification_unconfirmed;
    if (is_no_service(error)) return no_service;
    return message_of(error);
}

bool has_capability(GVariant* reply, std::string_view capability) {
    // The reply is a tuple holding one string array, so the array is child 0.
    Variant list(g_variant_get_child_value(reply, 0));
    gsize count = 0;
    const gchar** names = g_variant_get_strv(list.get(), &count);
    const bool found = std::any_of(names, names + count, [&](const gchar* name) { return capability == name; });
    // Only the outer array is ours; the strings in it belong to `list`, which must outlive their
    // use.
    g_free(static_cast<gpointer>(names));
    return found;
}

std::string escaped(std::string_view text) {
    gchar* markup = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string out(markup);
    g_free(markup);
    return out;
}

// The "image-data" hint: (width, height, row stride, alpha, bits per sample, channels, bytes).
GVariant* image_data(const desktop::Image& image) {
    const std::size_t size = image.rgba.size();
    // Four bytes per pixel without row padding: a 2 by 3 image must hold exactly 24 bytes and has
    // a stride of 8. Anything else yields null, and the notification then goes out without the
    // hint. Widening to size_t first keeps the product from wrapping at 32 bits.
    if (image.width == 0 || image.height == 0 || size != std::size_t{image.width} * image.height * 4) return nullptr;
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image.rgba.data(), size, 1);
    return g_variant_new("(iiibii@ay)", static_cast<gint32>(image.width), static_cast<gint32>(image.height),
                         static_cast<gint32>(image.width * 4), TRUE, 8, 4, bytes);
}

// D-Bus strings must be valid UTF-8, and a NUL inside would cut the text short once it is passed
// on as a C string.
bool valid_utf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE &&
           text.find('\0') == std::string_view::npos;
}

}  // namespace

// Takes a reference of its own, which the destructor releases; the caller keeps the one it had.
Notifications::Notifications(Sender sender, GDBusConnection* bus, std::chrono::milliseconds limit)
    : sender_(std::move(sender)),
      bus_(bus != nullptr ? static_cast<GDBusConnection*>(g_object_ref(bus)) : nullptr),
      limit_(limit) {}

Notifications::~Notifications() {
    if (bus_ != nullptr) g_object_unref(bus_);
}

std::string Notifications::permission_state() {
    // Set before the bus lookup, so time spent there shortens the call's timeout.
    const auto deadline = Clock::now() + limit_;
    const Bus bus = bus_for(bus_);
    if (!bus) return "unavailable";
    const Reply reply = call(bus.get(), "GetServerInformation", nullptr, "(ssss)", deadline);
    if (!reply.error) return "granted";
    if (is_silence(reply.error.get())) return "prompt";
    return is_no_service(reply.error.get()) ? "unavailable" : "denied";
}

Result<bool> Notifications::request_permission() {
    const auto deadline = Clock::now() + limit_;
    const Bus bus = bus_for(bus_);
    if (!bus) return false;
    const Reply reply = call(bus.get(), "GetCapabilities", nullptr, "(as)", deadline);
    // The capabilities themselves do not matter here, only that the service answered.
    if (!reply.error) return true;
    if (is_silence(reply.error.get())) return fail(desktop::permission_request_unanswered);
    if (is_no_service(reply.error.get())) return false;
    return fail(message_of(reply.error.get()));
}

Result<void> Notifications::show(std::string_view title, std::string_view body) {
    if (!valid_utf8(title) || !valid_utf8(body)) return fail("The notification's texts are not valid UTF-8.");
    // One deadline covers both calls: with a limit of 5 s, a capabilities answer after 2 s leaves
    // about 3 s for Notify.
    const auto deadline = Clock::now() + limit_;
    const Bus bus = bus_for(bus_);
    if (!bus) return fail(no_service);

    const Reply capabilities = call(bus.get(), "GetCapabilities", nullptr, "(as)", deadline);
    if (capabilities.error) return fail(show_failure(capabilities.error.get()));
    // A service without "body-markup" shows the body literally, so escaping for it would put
    // entities such as the one for "&" on screen.
    const std::string text = has_capability(capabilities.value.get(), "body-markup") ? escaped(body) : std::string(body);

    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (sender_.image)
        if (GVariant* image = image_data(*sender_.image)) g_variant_builder_add(&hints, "{sv}", "image-data", image);
    // The format's "s" needs a terminated string, which the title's view does not guarantee.
    const std::string summary(title);
    // No replacement, no actions, the service's own expiry.
    GVariant* parameters =
        g_variant_new("(susss@as@a{sv}i)", sender_.app_name.c_str(), 0U, sender_.app_icon.c_str(), summary.c_str(),
                      text.c_str(), g_variant_new_strv(nullptr, 0), g_variant_builder_end(&hints), -1);
    // The answer is the new notification's id, which is not kept; only success or failure counts.
    const Reply posted = call(bus.get(), "Notify", parameters, "(u)", deadline);
    if (posted.error) return fail(show_failure(posted.error.get()));
    return {};
}

}  // namespace notify::freedesktop
