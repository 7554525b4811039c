/*
 * Answers the dbusmenu calls of a tray host out of the shared item state. menu_method picks a
 * function by the call's name; that function unpacks the arguments, looks the ids up in the state
 * and sends one reply. Layout and property queries build their answers in menu_properties, so a
 * host sees the same values by either route. Clicks first copy what they need from the state, then
 * reply, then run the menu handler, because that handler may destroy the state.
 */
#include "desktop/gtk/status_notifier_menu.hpp"

#include "desktop/gtk/status_notifier_state.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace desktop::gtk::sni {

// Labels later go into g_variant_new_string, which requires valid UTF-8. The check also refuses
// embedded NUL bytes, at which c_str() would cut a label short. An empty menu passes.
bool valid_menu(const std::vector<MenuEntry>& entries) {
    return std::all_of(entries.begin(), entries.end(), [](const MenuEntry& entry) {
        return valid_utf8(entry.id) && valid_utf8(entry.text);
    });
}

namespace {

// dbusmenu reads "_" as a mnemonic marker and "__" as a plain underscore.
std::string menu_label(std::string_view text) {
    // "a_b" becomes "a__b". Going byte by byte is enough for UTF-8, where an underscore's byte
    // never occurs inside a longer character.
    std::string label;
    label.reserve(text.size());
    for (const char c : text) {
        label += c;
        if (c == '_') label += '_';
    }
    return label;
}

// --- com.canonical.dbusmenu --------------------------------------------------

class PropertyNames {
public:
    // From an "as" value.
    explicit PropertyNames(GVariant* names_array) {
        GVariantIter iter;
        g_variant_iter_init(&iter, names_array);
        // "&s" only borrows each string from the array; emplace_back copies it, so callers may
        // release the array as soon as the object is built.
        const gchar* name = nullptr;
        while (g_variant_iter_next(&iter, "&s", &name)) names_.emplace_back(name);
    }
    // An empty name still makes a list of one, so it matches no property instead of asking for all
    // of them.
    explicit PropertyNames(std::string name) { names_.push_back(std::move(name)); }
    // An empty list asks for every property.
    bool wanted(std::string_view name) const {
        return names_.empty() || std::find(names_.begin(), names_.end(), name) != names_.end();
    }

private:
    std::vector<std::string> names_;
};

// Returns a floating value. Check the id with known_id first: entry() gives null for an unknown id
// just as for the root, so an unknown one would be described as the root.
GVariant* menu_properties(const ItemState& state, gint32 menu_id, const PropertyNames& names) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    if (const MenuEntry* entry = state.entry(menu_id)) {
        if (names.wanted("type")) g_variant_builder_add(&properties, "{sv}", "type", g_variant_new_string("standard"));
        if (names.wanted("label"))
            g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(menu_label(entry->text).c_str()));
        if (names.wanted("enabled")) g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    } else if (names.wanted("children-display")) {
        // Tells the host that the root holds children; entries never carry this property.
        g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
    }
    return g_variant_builder_end(&properties);
}

// With two entries, parent 0 and depth 1, the root gets nodes 1 and 2, each built with depth 0. A
// depth of -1 reaches them as -2, which does no harm, as a nonzero id stops the recursion anyway.
GVariant* layout_node(const ItemState& state, gint32 menu_id, gint32 depth, const PropertyNames& names) {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // The menu is flat: only the root has children; a depth of -1 means all levels.
    if (menu_id == 0 && depth != 0) {
        for (std::size_t at = 1; at <= state.menu.size(); ++at)
            g_variant_builder_add(&children, "v", layout_node(state, static_cast<gint32>(at), depth - 1, names));
    }
    // g_variant_new consumes both the children builder and the floating properties, so neither is
    // released here.
    return g_variant_new("(i@a{sv}av)", menu_id, menu_properties(state, menu_id, names), &children);
}

// Each id of an "ai" value, in order.
void for_each_id(GVariant* ids, const std::function<void(gint32)>& visit) {
    GVariantIter iter;
    g_variant_iter_init(&iter, ids);
    gint32 menu_id = 0;
    while (g_variant_iter_next(&iter, "i", &menu_id)) visit(menu_id);
}

void return_unknown_id(GDBusMethodInvocation* invocation, gint32 menu_id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "No menu item with id %d", menu_id);
}

void get_layout(const ItemState& state, GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 parent = 0;
    gint32 depth = 0;
    GVariant* names_array = nullptr;
    // "@as" hands over a reference of its own, which is dropped once the names are copied.
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names_array);
    const PropertyNames names(names_array);
    g_variant_unref(names_array);
    if (!state.known_id(parent)) return return_unknown_id(invocation, parent);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", state.revision, layout_node(state, parent, depth, names)));
}

void get_group_properties(const ItemState& state, GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariant* ids = nullptr;
    GVariant* names_array = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names_array);
    const PropertyNames names(names_array);
    g_variant_unref(names_array);
    GVariantBuilder found;
    g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
    // Unknown ids are left out without an error: asked for 1 and 9 in a menu of two entries, the
    // reply describes only 1.
    for_each_id(ids, [&](gint32 menu_id) {
        if (state.known_id(menu_id))
            g_variant_builder_add(&found, "(i@a{sv})", menu_id, menu_properties(state, menu_id, names));
    });
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &found));
}

void get_property(const ItemState& state, GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 menu_id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &menu_id, &name);
    if (!state.known_id(menu_id)) return return_unknown_id(invocation, menu_id);
    // The lookup below does not take ownership, so the floating dictionary is sunk into an owner
    // that frees it on both ways out.
    const VariantPtr properties(g_variant_ref_sink(menu_properties(state, menu_id, PropertyNames(name))));
    GVariant* one = g_variant_lookup_value(properties.get(), name, nullptr);
    // A known id may still lack the property, as the root lacks "label".
    if (one == nullptr) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "Menu item %d has no property %s", menu_id, name);
        return;
    }
    // "(v)" takes its own reference to the value, so the one from the lookup has to be released
    // afterwards.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", one));
    g_variant_unref(one);
}

// The entry a "clicked" event chose; other events and the root choose none.
const MenuEntry* clicked_entry(const ItemState& state, gint32 menu_id, std::string_view event_id) {
    return event_id == "clicked" ? state.entry(menu_id) : nullptr;
}

// Takes no state, only the caller's copies, so the remaining ids can still be delivered after a
// handler has destroyed the item.
void run_menu_handler(const std::function<void(std::string_view)>& handler, const std::vector<std::string>& ids) {
    if (!handler) return;
    for (const auto& id : ids) handler(id);
}

void event(const ItemState& state, GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 menu_id = 0;
    const gchar* event_id = nullptr;
    // The two nulls skip the event's data and timestamp.
    g_variant_get(parameters, "(i&svu)", &menu_id, &event_id, nullptr, nullptr);
    if (!state.known_id(menu_id)) return return_unknown_id(invocation, menu_id);
    // The id is copied because the entry lives in state.menu, which the handler may replace or
    // free.
    std::vector<std::string> clicked;
    if (const MenuEntry* entry = clicked_entry(state, menu_id, event_id)) clicked.push_back(entry->id);
    auto handler = state.on_menu;  // the handler may end this item
    // Replying first keeps the host from waiting for as long as the handler runs.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    run_menu_handler(handler, clicked);
}

// Clicks are collected in the order given and run only after the reply. With two entries, clicks
// on 1 and 9 run entry 1 and report 9 as unknown; a click on 9 alone gets an error. An empty group
// succeeds with an empty list.
void event_group(const ItemState& state, GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    std::vector<std::string> clicked;
    GVariantBuilder unknown;
    g_variant_builder_init(&unknown, G_VARIANT_TYPE("ai"));
    gsize count = 0;
    gsize unknown_count = 0;
    gint32 menu_id = 0;
    const gchar* event_id = nullptr;
    while (g_variant_iter_next(events, "(i&svu)", &menu_id, &event_id, nullptr, nullptr)) {
        ++count;
        if (!state.known_id(menu_id)) {
            ++unknown_count;
            g_variant_builder_add(&unknown, "i", menu_id);
        } else if (const MenuEntry* entry = clicked_entry(state, menu_id, event_id)) {
            clicked.push_back(entry->id);
        }
    }
    g_variant_iter_free(events);
    // A group in which no id was found fails as a whole.
    if (count > 0 && unknown_count == count) {
        // The error reply does not consume the builder, so it must be cleared here; the normal
        // reply does consume it.
        g_variant_builder_clear(&unknown);
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "No menu item with any of the ids given");
        return;
    }
    auto handler = state.on_menu;  // the handler may end this item
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &unknown));
    run_menu_handler(handler, clicked);
}

void about_to_show(const ItemState& state, GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 menu_id = 0;
    g_variant_get(parameters, "(i)", &menu_id);
    if (!state.known_id(menu_id)) return return_unknown_id(invocation, menu_id);
    // FALSE tells the host that it need not fetch the layout again before showing the menu.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

void about_to_show_group(const ItemState& state, GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariant* ids = g_variant_get_child_value(parameters, 0);
    GVariantBuilder unknown;
    g_variant_builder_init(&unknown, G_VARIANT_TYPE("ai"));
    // Only unknown ids are listed; the list of needed updates stays empty, in line with the FALSE
    // of about_to_show.
    for_each_id(ids, [&](gint32 menu_id) {
        if (!state.known_id(menu_id)) g_variant_builder_add(&unknown, "i", menu_id);
    });
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@aiai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), &unknown));
}

void menu_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
    // A raw pointer, valid because ItemState unregisters the menu object in its destructor.
    auto& state = *static_cast<ItemState*>(user_data);
    const std::string_view method = name;
    if (method == "GetLayout") return get_layout(state, parameters, invocation);
    if (method == "GetGroupProperties") return get_group_properties(state, parameters, invocation);
    if (method == "GetProperty") return get_property(state, parameters, invocation);
    if (method == "Event" || method == "EventGroup") {
        // A host gives its token just before the entry's event; taken first, as the handler may end this item.
        const LaunchFeedback launch = state.take_launch();
        if (method == "Event")
            event(state, parameters, invocation);
        else
            event_group(state, parameters, invocation);
        // Runs even when the event was refused for an unknown id. It uses only the copies held in
        // launch, as state may be gone by now.
        return launch.finish();
    }
    if (method == "AboutToShow") return about_to_show(state, parameters, invocation);
    if (method == "AboutToShowGroup") return about_to_show_group(state, parameters, invocation);
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "No method %s", name);
}

// The values are constants, so the user data goes unused. Returning null requires the error to be
// set.
GVariant* menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                        GError** error, gpointer) {
    const std::string_view property = name;
    if (property == "Version") return g_variant_new_uint32(3);
    if (property == "TextDirection") return g_variant_new_string("ltr");
    if (property == "Status") return g_variant_new_string("normal");
    if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    return nullptr;
}

}  // namespace

// There is no setter, as the interface declares its properties read-only.
const GDBusInterfaceVTable menu_vtable{menu_method, menu_property, nullptr, {}};

}  // namespace desktop::gtk::sni
