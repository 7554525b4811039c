#include "desktop/gtk/status_notifier.hpp"

#include "desktop/gtk/host_survey.hpp"
#include "glib_owned/owned.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace desktop::gtk {

namespace {

constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* menu_interface = "com.canonical.dbusmenu";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* watcher_interface = "org.kde.StatusNotifierWatcher";
constexpr gint64 same_click_us = 50'000;

// The two interfaces as the StatusNotifierItem and dbusmenu descriptions
// define them, with the Ayatana label members that some hosts read.
constexpr const char* introspection_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="ProvideXdgActivationToken">
      <arg name="token" type="s" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
    <signal name="XAyatanaNewLabel">
      <arg name="label" type="s"/>
      <arg name="guide" type="s"/>
    </signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
  </interface>
</node>)xml";

using VariantPtr = glib_owned::Variant;
using glib_owned::take_message;

bool valid_utf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE;
}

bool valid_menu(const std::vector<MenuEntry>& entries) {
    return std::all_of(entries.begin(), entries.end(), [](const MenuEntry& entry) {
        return valid_utf8(entry.id) && valid_utf8(entry.text);
    });
}

GVariant* empty_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// The item's pixmap list: one ARGB32 image, bytes in network order (A, R, G, B).
Result<VariantPtr> pixmaps_of(const Image* image) {
    if (image == nullptr) return VariantPtr(g_variant_ref_sink(empty_pixmaps()));
    constexpr auto int_max = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    const std::uint64_t bytes = std::uint64_t{image->width} * image->height * 4;
    if (image->width > int_max || image->height > int_max || image->rgba.size() != bytes)
        return fail("The tray icon's pixel data does not match its size.");

    std::vector<unsigned char> argb(image->rgba.size());
    for (std::size_t at = 0; at + 3 < argb.size(); at += 4) {
        argb[at] = image->rgba[at + 3];
        argb[at + 1] = image->rgba[at];
        argb[at + 2] = image->rgba[at + 1];
        argb[at + 3] = image->rgba[at + 2];
    }
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    GVariant* pixmap = g_variant_new("(ii@ay)", static_cast<gint32>(image->width),
                                     static_cast<gint32>(image->height), data);
    return VariantPtr(g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1)));
}

// dbusmenu reads "_" as a mnemonic marker and "__" as a plain underscore.
std::string menu_label(std::string_view text) {
    std::string label;
    label.reserve(text.size());
    for (const char c : text) {
        label += c;
        if (c == '_') label += '_';
    }
    return label;
}

// Calls that arrive after the item is gone find no state here.
struct Link {
    sni::ItemState* state = nullptr;
};

void delete_link(gpointer link) { delete static_cast<Link*>(link); }

}  // namespace

namespace sni {

struct ItemState {
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* introspection = nullptr;
    guint item_registration = 0;
    guint menu_registration = 0;
    guint name_owner = 0;
    guint watcher_watch = 0;
    Link* owner_link = nullptr;
    Link* watch_link = nullptr;
    bool name_owned = false;
    bool watcher_present = false;
    // Which look the hosts of the present watcher call for; until it is known
    // the item does not register. Each appearance of a watcher asks anew.
    bool surveyed = false;
    unsigned survey_round = 0;
    std::shared_ptr<ItemState*> alive = std::make_shared<ItemState*>(this);
    std::function<std::optional<Rgb>(bool)> theme_text;
    TitleLook look{.in_pixmap = false, .colours = title_colours(std::nullopt)};

    std::string bus_name;
    std::string id;
    std::string title;
    std::string tooltip;
    bool visible = true;
    std::shared_ptr<const Image> icon;
    VariantPtr pixmaps;  // the icon, with the title drawn in where the look says so
    std::vector<MenuEntry> menu;
    std::uint32_t revision = 1;
    std::function<void(std::string_view)> on_menu;
    std::function<void(const TrayEvent&)> on_event;
    std::function<void(const ItemActivation&)> on_activation;
    // How the hosts' points read, from the survey; the token the host gave for the coming Activate.
    bool points_in_bar = false;
    std::optional<TrayPlace> bar_tray;
    std::string activation_token;
    gint64 last_activate_us = 0;  // monotonic

    ItemState() = default;
    ItemState(const ItemState&) = delete;
    ItemState& operator=(const ItemState&) = delete;

    ~ItemState() {
        *alive = nullptr;
        if (watch_link != nullptr) watch_link->state = nullptr;
        if (watcher_watch != 0) g_bus_unwatch_name(watcher_watch);
        drop_name();
        if (menu_registration != 0) g_dbus_connection_unregister_object(bus, menu_registration);
        if (item_registration != 0) g_dbus_connection_unregister_object(bus, item_registration);
        if (introspection != nullptr) g_dbus_node_info_unref(introspection);
        if (bus != nullptr) g_object_unref(bus);
    }

    const char* status() const { return visible ? "Active" : "Passive"; }

    void own_name();
    // Without its name the item is in no watcher's list, so no host shows it.
    void drop_name() {
        if (name_owner == 0) return;
        owner_link->state = nullptr;
        g_bus_unown_name(name_owner);
        name_owner = 0;
        owner_link = nullptr;
        name_owned = false;
    }

    // A title that cannot be drawn leaves the plain icon.
    Result<void> compose() {
        const Result<std::shared_ptr<const Image>> shown =
            look.in_pixmap ? titled_icon(icon, title, look.colours) : Result<std::shared_ptr<const Image>>(icon);
        auto made = pixmaps_of(shown ? shown->get() : icon.get());
        if (!made) return fail(made.error());
        pixmaps = std::move(*made);
        if (!shown) return fail(shown.error());
        return {};
    }

    bool known_id(gint32 menu_id) const {
        return menu_id >= 0 && static_cast<std::size_t>(menu_id) <= menu.size();
    }
    // Entries are 1, 2, ... in menu order; 0 is the root.
    const MenuEntry* entry(gint32 menu_id) const {
        if (menu_id <= 0 || static_cast<std::size_t>(menu_id) > menu.size()) return nullptr;
        return &menu[static_cast<std::size_t>(menu_id) - 1];
    }

    Result<void> emit(const char* path, const char* interface, const char* signal,
                      GVariant* parameters) const {
        GError* error = nullptr;
        if (g_dbus_connection_emit_signal(bus, nullptr, path, interface, signal, parameters, &error) == FALSE)
            return fail("The tray item could not announce its change on D-Bus: " + take_message(error));
        return {};
    }
};

}  // namespace sni

namespace {

using sni::ItemState;

// --- Registration with the watcher ------------------------------------------

void registered(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        g_warning("The tray item could not register with the status notifier watcher: %s",
                  take_message(error).c_str());
        return;
    }
    g_variant_unref(reply);
}

// The watcher needs our name to be ours before it looks at it, and forgets us
// when it restarts, so register at each moment both hold, once the look is
// settled so the host never shows the title twice.
void register_when_ready(const ItemState& state) {
    if (!state.name_owned || !state.watcher_present || !state.surveyed) return;
    g_dbus_connection_call(state.bus, watcher_name, watcher_path, watcher_interface,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", state.bus_name.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, registered, nullptr);
}

void name_acquired(GDBusConnection*, const gchar*, gpointer link) {
    ItemState* state = static_cast<Link*>(link)->state;
    if (state == nullptr) return;
    state->name_owned = true;
    register_when_ready(*state);
}

void name_lost(GDBusConnection*, const gchar* name, gpointer link) {
    ItemState* state = static_cast<Link*>(link)->state;
    if (state == nullptr) return;
    state->name_owned = false;
    g_warning("The tray item does not own the bus name %s.", name);
}

void survey_done(const std::shared_ptr<ItemState*>& alive, unsigned round, const HostSurvey& survey) {
    ItemState* state = *alive;
    if (state == nullptr || round != state->survey_round || !state->watcher_present) return;
    state->look = title_look(survey, state->theme_text);
    state->points_in_bar = survey.waybar();
    state->bar_tray = survey.bar_tray;
    state->surveyed = true;
    if (auto composed = state->compose(); !composed)
        g_warning("The tray item shows its icon without its title: %s", composed.error().c_str());
    (void)state->emit(StatusNotifier::item_path, item_interface, "NewIcon", nullptr);
    register_when_ready(*state);
}

void watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer link) {
    ItemState* state = static_cast<Link*>(link)->state;
    if (state == nullptr) return;
    state->watcher_present = true;
    state->surveyed = false;
    const unsigned round = ++state->survey_round;
    survey_hosts(state->bus, [alive = state->alive, round](HostSurvey survey) { survey_done(alive, round, survey); });
}

void watcher_vanished(GDBusConnection*, const gchar*, gpointer link) {
    ItemState* state = static_cast<Link*>(link)->state;
    if (state == nullptr) return;
    state->watcher_present = false;
    state->surveyed = false;
}

}  // namespace

void sni::ItemState::own_name() {
    if (name_owner != 0) return;
    owner_link = new Link{this};
    name_owner = g_bus_own_name_on_connection(bus, bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, name_acquired,
                                              name_lost, owner_link, delete_link);
}

namespace {

// --- org.kde.StatusNotifierItem ----------------------------------------------

GVariant* tooltip_value(const ItemState& state) {
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), state.tooltip.c_str(), "");
}

GVariant* item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                        GError** error, gpointer user_data) {
    const auto& state = *static_cast<const ItemState*>(user_data);
    const std::string_view property = name;
    if (property == "Category") return g_variant_new_string("ApplicationStatus");
    if (property == "Id") return g_variant_new_string(state.id.c_str());
    if (property == "Title" || property == "XAyatanaLabel" || property == "XAyatanaLabelGuide")
        return g_variant_new_string(state.title.c_str());
    if (property == "Status") return g_variant_new_string(state.status());
    if (property == "WindowId") return g_variant_new_int32(0);
    if (property == "IconPixmap") return g_variant_ref(state.pixmaps.get());
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return empty_pixmaps();
    if (property == "IconName" || property == "IconThemePath" || property == "OverlayIconName" ||
        property == "AttentionIconName" || property == "AttentionMovieName")
        return g_variant_new_string("");
    if (property == "ToolTip") return tooltip_value(state);
    if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (property == "Menu") return g_variant_new_object_path(StatusNotifier::menu_path);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    return nullptr;
}

void item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
    auto& state = *static_cast<ItemState*>(user_data);
    if (std::string_view(name) == "ProvideXdgActivationToken") {
        // GNOME and Plasma send it just before Activate: the window shown then may take the focus.
        const gchar* token = nullptr;
        g_variant_get(parameters, "(&s)", &token);
        state.activation_token = valid_utf8(token) ? token : "";
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    if (std::string_view(name) != "Activate") {
        // The host shows the dbusmenu itself; a secondary click and scrolling mean nothing here.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // One click told twice (waybar does, once the focus has moved) would
    // open the popover and close it at once: so soon after, it is that click.
    const gint64 now = g_get_monotonic_time();
    const bool repeated =
        state.points_in_bar && state.last_activate_us != 0 && now - state.last_activate_us < same_click_us;
    state.last_activate_us = now;
    if (repeated) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    // Hosts pass the pointer position, not the icon's frame: a point-sized rectangle.
    TrayEvent event;
    event.kind = TrayEvent::Kind::Click;
    event.rect = Rect{x, y, 0, 0};
    event.button = MouseButton::Left;
    event.button_up = true;
    const ItemActivation activation{{{x, y}, state.points_in_bar, state.bar_tray},
                                    std::exchange(state.activation_token, {})};
    auto activated = state.on_activation;
    auto handler = state.on_event;  // the handlers may end this item
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (activated) activated(activation);
    if (handler) handler(event);
}

// --- com.canonical.dbusmenu --------------------------------------------------

class PropertyNames {
public:
    // From an "as" value.
    explicit PropertyNames(GVariant* names_array) {
        GVariantIter iter;
        g_variant_iter_init(&iter, names_array);
        const gchar* name = nullptr;
        while (g_variant_iter_next(&iter, "&s", &name)) names_.emplace_back(name);
    }
    explicit PropertyNames(std::string name) { names_.push_back(std::move(name)); }
    // An empty list asks for every property.
    bool wanted(std::string_view name) const {
        return names_.empty() || std::find(names_.begin(), names_.end(), name) != names_.end();
    }

private:
    std::vector<std::string> names_;
};

GVariant* menu_properties(const ItemState& state, gint32 menu_id, const PropertyNames& names) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    if (const MenuEntry* entry = state.entry(menu_id)) {
        if (names.wanted("type")) g_variant_builder_add(&properties, "{sv}", "type", g_variant_new_string("standard"));
        if (names.wanted("label"))
            g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(menu_label(entry->text).c_str()));
        if (names.wanted("enabled")) g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    } else if (names.wanted("children-display")) {
        g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
    }
    return g_variant_builder_end(&properties);
}

GVariant* layout_node(const ItemState& state, gint32 menu_id, gint32 depth, const PropertyNames& names) {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // The menu is flat: only the root has children; a depth of -1 means all levels.
    if (menu_id == 0 && depth != 0) {
        for (std::size_t at = 1; at <= state.menu.size(); ++at)
            g_variant_builder_add(&children, "v", layout_node(state, static_cast<gint32>(at), depth - 1, names));
    }
    return g_variant_new("(i@a{sv}av)", menu_id, menu_properties(state, menu_id, names), &children);
}

void return_unknown_id(GDBusMethodInvocation* invocation, gint32 menu_id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "No menu item with id %d", menu_id);
}

void get_layout(const ItemState& state, GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 parent = 0;
    gint32 depth = 0;
    GVariant* names_array = nullptr;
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
    GVariantIter iter;
    g_variant_iter_init(&iter, ids);
    gint32 menu_id = 0;
    while (g_variant_iter_next(&iter, "i", &menu_id)) {
        if (state.known_id(menu_id))
            g_variant_builder_add(&found, "(i@a{sv})", menu_id, menu_properties(state, menu_id, names));
    }
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &found));
}

void get_property(const ItemState& state, GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 menu_id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &menu_id, &name);
    if (!state.known_id(menu_id)) return return_unknown_id(invocation, menu_id);
    const VariantPtr properties(g_variant_ref_sink(menu_properties(state, menu_id, PropertyNames(name))));
    GVariant* one = g_variant_lookup_value(properties.get(), name, nullptr);
    if (one == nullptr) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "Menu item %d has no property %s", menu_id, name);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", one));
    g_variant_unref(one);
}

// The entry a "clicked" event chose; other events and the root choose none.
const MenuEntry* clicked_entry(const ItemState& state, gint32 menu_id, std::string_view event_id) {
    return event_id == "clicked" ? state.entry(menu_id) : nullptr;
}

void run_menu_handler(const std::function<void(std::string_view)>& handler, const std::vector<std::string>& ids) {
    if (!handler) return;
    for (const auto& id : ids) handler(id);
}

void event(const ItemState& state, GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 menu_id = 0;
    const gchar* event_id = nullptr;
    g_variant_get(parameters, "(i&svu)", &menu_id, &event_id, nullptr, nullptr);
    if (!state.known_id(menu_id)) return return_unknown_id(invocation, menu_id);
    std::vector<std::string> clicked;
    if (const MenuEntry* entry = clicked_entry(state, menu_id, event_id)) clicked.push_back(entry->id);
    auto handler = state.on_menu;  // the handler may end this item
    g_dbus_method_invocation_return_value(invocation, nullptr);
    run_menu_handler(handler, clicked);
}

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
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

void about_to_show_group(const ItemState& state, GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariant* ids = g_variant_get_child_value(parameters, 0);
    GVariantBuilder unknown;
    g_variant_builder_init(&unknown, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    g_variant_iter_init(&iter, ids);
    gint32 menu_id = 0;
    while (g_variant_iter_next(&iter, "i", &menu_id)) {
        if (!state.known_id(menu_id)) g_variant_builder_add(&unknown, "i", menu_id);
    }
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@aiai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), &unknown));
}

void menu_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
    const auto& state = *static_cast<const ItemState*>(user_data);
    const std::string_view method = name;
    if (method == "GetLayout") return get_layout(state, parameters, invocation);
    if (method == "GetGroupProperties") return get_group_properties(state, parameters, invocation);
    if (method == "GetProperty") return get_property(state, parameters, invocation);
    if (method == "Event") return event(state, parameters, invocation);
    if (method == "EventGroup") return event_group(state, parameters, invocation);
    if (method == "AboutToShow") return about_to_show(state, parameters, invocation);
    if (method == "AboutToShowGroup") return about_to_show_group(state, parameters, invocation);
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "No method %s", name);
}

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

const GDBusInterfaceVTable item_vtable{item_method, item_property, nullptr, {}};
const GDBusInterfaceVTable menu_vtable{menu_method, menu_property, nullptr, {}};

Result<guint> export_object(ItemState& state, const char* path, const char* interface,
                            const GDBusInterfaceVTable& vtable) {
    GError* error = nullptr;
    const guint id = g_dbus_connection_register_object(
        state.bus, path, g_dbus_node_info_lookup_interface(state.introspection, interface), &vtable, &state,
        nullptr, &error);
    if (id == 0) return fail("Could not put the tray item on D-Bus: " + take_message(error));
    return id;
}

}  // namespace

Result<std::unique_ptr<StatusNotifier>> StatusNotifier::create(GDBusConnection* bus, const TraySettings& settings,
                                                               ItemOptions options) {
    if (bus == nullptr) return fail("The tray item needs a D-Bus session connection.");
    if (!valid_utf8(options.id) || !valid_utf8(settings.title) || !valid_utf8(settings.tooltip) ||
        !valid_menu(settings.menu))
        return fail("The tray item's texts are not valid UTF-8.");
    const std::shared_ptr<const Image> icon = settings.icon ? settings.icon->image : nullptr;
    auto pixmaps = pixmaps_of(icon.get());
    if (!pixmaps) return std::unexpected(pixmaps.error());

    auto state = std::make_unique<ItemState>();
    state->bus = static_cast<GDBusConnection*>(g_object_ref(bus));
    state->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    state->id = std::move(options.id);
    state->theme_text = std::move(options.theme_text);
    state->title = settings.title;
    state->tooltip = settings.tooltip;
    state->icon = icon;
    state->pixmaps = std::move(*pixmaps);
    state->menu = settings.menu;
    state->on_menu = settings.on_menu;
    state->on_event = settings.on_event;
    state->on_activation = std::move(options.on_activation);

    GError* error = nullptr;
    state->introspection = g_dbus_node_info_new_for_xml(introspection_xml, &error);
    if (state->introspection == nullptr) return fail("Could not describe the tray item: " + take_message(error));
    auto item = export_object(*state, item_path, item_interface, item_vtable);
    if (!item) return std::unexpected(item.error());
    state->item_registration = *item;
    auto menu = export_object(*state, menu_path, menu_interface, menu_vtable);
    if (!menu) return std::unexpected(menu.error());
    state->menu_registration = *menu;

    state->own_name();
    state->watch_link = new Link{state.get()};
    state->watcher_watch = g_bus_watch_name_on_connection(state->bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                          watcher_appeared, watcher_vanished, state->watch_link,
                                                          delete_link);
    return std::unique_ptr<StatusNotifier>(new StatusNotifier(std::move(state)));
}

StatusNotifier::StatusNotifier(std::unique_ptr<sni::ItemState> state) : state_(std::move(state)) {}

StatusNotifier::~StatusNotifier() = default;

const std::string& StatusNotifier::bus_name() const { return state_->bus_name; }

Result<void> StatusNotifier::set_title(std::string_view title) {
    if (!valid_utf8(title)) return fail("The tray item's title is not valid UTF-8.");
    if (title == state_->title) return {};
    state_->title = title;
    auto announced = state_->emit(item_path, item_interface, "NewTitle", nullptr);
    auto labelled = state_->emit(item_path, item_interface, "XAyatanaNewLabel",
                                 g_variant_new("(ss)", state_->title.c_str(), state_->title.c_str()));
    if (!state_->look.in_pixmap) return announced ? labelled : announced;
    auto composed = state_->compose();
    auto drawn = state_->emit(item_path, item_interface, "NewIcon", nullptr);
    for (auto* step : {&announced, &labelled, &composed})
        if (!*step) return *step;
    return drawn;
}

Result<void> StatusNotifier::set_icon(const TrayIcon& icon) {
    // An image that does not fill its size is refused before it replaces the icon.
    if (auto checked = pixmaps_of(icon.image.get()); !checked) return std::unexpected(checked.error());
    state_->icon = icon.image;
    auto composed = state_->compose();
    auto announced = state_->emit(item_path, item_interface, "NewIcon", nullptr);
    return composed ? announced : composed;
}

Result<void> StatusNotifier::set_visible(bool visible) {
    if (visible == state_->visible) return {};
    state_->visible = visible;
    // Hosts that still hold the item's unique name see it passive.
    auto announced = state_->emit(item_path, item_interface, "NewStatus", g_variant_new("(s)", state_->status()));
    if (visible)
        state_->own_name();
    else
        state_->drop_name();
    return announced;
}

Result<void> StatusNotifier::set_menu(const std::vector<MenuEntry>& entries) {
    if (!valid_menu(entries)) return fail("The tray menu's texts are not valid UTF-8.");
    state_->menu = entries;
    ++state_->revision;
    return state_->emit(menu_path, menu_interface, "LayoutUpdated", g_variant_new("(ui)", state_->revision, 0));
}

Result<void> StatusNotifier::set_tooltip(std::string_view tooltip) {
    if (!valid_utf8(tooltip)) return fail("The tray item's tooltip is not valid UTF-8.");
    if (tooltip == state_->tooltip) return {};
    state_->tooltip = tooltip;
    return state_->emit(item_path, item_interface, "NewToolTip", nullptr);
}

}  // namespace desktop::gtk
