/*
 * Works a tray item's menu from the outside, over D-Bus: it finds an entry's id by its label in
 * the GetLayout reply and sends the clicked event for an id. Ids come from the layout, so a lookup
 * goes before a choice.
 */
#include "sni/menu_entries.hpp"

namespace sni_test {

namespace {

constexpr const char* menu_path = "/StatusNotifierItem/Menu";
constexpr const char* menu_interface = "com.canonical.dbusmenu";

}  // namespace

std::optional<int> menu_entry_id(GDBusConnection* bus, const std::string& item, const std::string& label) {
    auto layout = call(bus, item, menu_path, menu_interface, "GetLayout",
                       g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!layout.value) return std::nullopt;
    // The reply is (revision, layout): child 1 is the root node, and the root's child 2 is its
    // list of entries.
    GVariant* root = g_variant_get_child_value(layout.value.get(), 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    std::optional<int> found;
    for (gsize i = 0; i < g_variant_n_children(children) && !found; ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        gint32 id = 0;
        GVariant* properties = nullptr;
        GVariant* grandchildren = nullptr;
        g_variant_get(child, "(i@a{sv}@av)", &id, &properties, &grandchildren);
        const gchar* text = nullptr;
        // The text is borrowed from `properties`, so it is compared before that is released.
        if (g_variant_lookup(properties, "label", "&s", &text) && label == text) found = id;
        g_variant_unref(properties);
        g_variant_unref(grandchildren);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    return found;
}

Reply choose_menu_entry(GDBusConnection* bus, const std::string& item, int id) {
    return call(bus, item, menu_path, menu_interface, "Event",
                g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
}

}  // namespace sni_test
