/*
 * Reads the names that applications expose over the accessibility bus, using plain D-Bus calls.
 * The session bus supplies the address of that second bus, and the connection made from it is what
 * the tree walk runs on. The walk starts at the registry's root and asks each object it visits for
 * its name and its children. Redirecting the runtime folder has to come before the accessibility
 * bus is started, because a running process keeps the environment it was given.
 */
#include "gtk/accessible_texts.hpp"

#include "sni/main_loop.hpp"
#include "sni/private_bus.hpp"

#include <gio/gio.h>

#include <utility>

namespace gtk_test {

namespace {

constexpr const char* accessible_interface = "org.a11y.atspi.Accessible";
// Far beyond any dialog's tree; it only keeps a faulty tree from running on.
constexpr std::size_t most_objects = 2000;

using Object = std::pair<std::string, std::string>;  // bus name, object path

// A failed call or a reply of another shape counts as no children, so an object that vanishes
// during the walk does not stop it.
std::vector<Object> children(GDBusConnection* bus, const Object& object) {
    const auto reply =
        sni_test::call(bus, object.first, object.second.c_str(), accessible_interface, "GetChildren", nullptr);
    std::vector<Object> found;
    if (!reply.value || !g_variant_is_of_type(reply.value.get(), G_VARIANT_TYPE("(a(so))"))) return found;
    GVariantIter* list = nullptr;
    g_variant_get(reply.value.get(), "(a(so))", &list);
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_next(list, "(&s&o)", &name, &path)) found.emplace_back(name, path);
    g_variant_iter_free(list);
    return found;
}

}  // namespace

sni_test::Connection accessibility_bus(GDBusConnection* session_bus) {
    const auto address =
        sni_test::call(session_bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr);
    if (!address.value) return nullptr;
    const gchar* text = nullptr;
    g_variant_get(address.value.get(), "(&s)", &text);
    // An accessibility bus is a message bus, so the connection needs the second flag to send the
    // initial Hello and get a unique name. Errors are not collected; a failed connection comes
    // back null.
    return sni_test::Connection(g_dbus_connection_new_for_address_sync(
        text,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
}

bool keep_accessibility_bus_in(GDBusConnection* session_bus, const std::filesystem::path& runtime_dir) {
    GVariantBuilder environment;
    g_variant_builder_init(&environment, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&environment, "{ss}", "XDG_RUNTIME_DIR", runtime_dir.c_str());
    return sni_test::call(session_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "UpdateActivationEnvironment", g_variant_new("(a{ss})", &environment))
        .value != nullptr;
}

// Depth first with an explicit stack: the last child pushed is visited next, so names do not come
// back in the order of the screen. The limit counts objects visited, not names found.
std::vector<std::string> accessible_texts(GDBusConnection* accessibility) {
    std::vector<std::string> names;
    std::vector<Object> pending{{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}};
    for (std::size_t seen = 0; !pending.empty() && seen < most_objects; ++seen) {
        const Object object = std::move(pending.back());
        pending.pop_back();
        // An object without a readable string name adds nothing, but its children are still
        // visited below.
        if (const auto name =
                sni_test::property(accessibility, object.first, object.second.c_str(), accessible_interface, "Name");
            name && g_variant_is_of_type(name.get(), G_VARIANT_TYPE_STRING))
            names.emplace_back(g_variant_get_string(name.get(), nullptr));
        for (auto& child : children(accessibility, object)) pending.push_back(std::move(child));
    }
    return names;
}

}  // namespace gtk_test
