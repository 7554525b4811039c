/*
 * Puts a tray icon and its menu on the session bus as a StatusNotifierItem and turns the hosts'
 * calls into the app's handlers. Creation exports both objects, then asks for a bus name and looks
 * out for the watcher; registration waits until the name is owned, the watcher is present and the
 * hosts are surveyed. All of it works on one ItemState, which callbacks reach through a Link or
 * the shared `alive` slot, checked for null because the item may end while a call is under way.
 * Setters change the state first, then emit the signal that tells hosts to read it again.
 */
#include "desktop/gtk/status_notifier.hpp"

#include "desktop/gtk/host_survey.hpp"
#include "desktop/gtk/status_notifier_menu.hpp"
#include "desktop/gtk/status_notifier_pixmaps.hpp"
#include "desktop/gtk/status_notifier_state.hpp"
#include "desktop/gtk/status_notifier_xml.hpp"

#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

namespace desktop::gtk {

namespace {

constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* menu_interface = "com.canonical.dbusmenu";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* watcher_interface = "org.kde.StatusNotifierWatcher";
// In microseconds, as g_get_monotonic_time counts, so 50 ms.
constexpr gint64 same_click_us = 50'000;
// Startup-notification ids and XDG activation tokens are short; a longer text is no token.
constexpr std::size_t max_token_bytes = 1024;

using sni::empty_pixmaps;
using sni::ItemState;
using sni::LaunchFeedback;
using sni::Link;
using sni::menu_vtable;
using sni::pixmaps_of;
using sni::take_message;
using sni::valid_menu;
using sni::valid_utf8;

// GLib calls this once it is done with a name owner or a name watch, so a Link must come from new
// and belong to just one of them.
void delete_link(gpointer link) { delete static_cast<Link*>(link); }

// --- Registration with the watcher ------------------------------------------

// GNOME's AppIndicator extension can forget Id and Menu right after its
// first GetAll (its own watch of our name, when answered after that GetAll,
// clears them) and drops an item it still finds without them a second
// later. Said again once the watcher has taken the item, they are back.
void announce_needed_properties(const ItemState& state) {
    // The builder lives on the stack and is used up by the g_variant_new below. The null passed
    // there for `as` makes an empty list of invalidated properties.
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "Id", g_variant_new_string(state.id.c_str()));
    g_variant_builder_add(&changed, "{sv}", "Menu", g_variant_new_object_path(StatusNotifier::menu_path));
    if (auto sent = state.emit(StatusNotifier::item_path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                               g_variant_new("(sa{sv}as)", item_interface, &changed, nullptr));
        !sent)
        g_warning("%s", sent.error().c_str());
}

void registered(GObject* source, GAsyncResult* result, gpointer user_data) {
    // The call carried a heap copy of the shared slot; owning it here frees it on both ways out.
    // The slot, not the state, is what surely still exists when the reply comes.
    const std::unique_ptr<std::shared_ptr<ItemState*>> alive(static_cast<std::shared_ptr<ItemState*>*>(user_data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        g_warning("The tray item could not register with the status notifier watcher: %s",
                  take_message(error).c_str());
        return;
    }
    g_variant_unref(reply);
    // An empty slot means the item ended while the watcher was answering, and there is nothing
    // left to announce.
    if (const ItemState* state = **alive) announce_needed_properties(*state);
}

// The watcher needs our name to be ours before it looks at it, and forgets us
// when it restarts, so register at each moment both hold, once the look is
// settled so the host never shows the title twice.
void register_when_ready(const ItemState& state) {
    // Called when the name is acquired and when a survey is done, in either order; the call that
    // finds all three flags set is the one that registers.
    if (!state.name_owned || !state.watcher_present || !state.surveyed) return;
    // Without auto-start, since this must not launch a watcher that has just gone. The heap copy
    // of the slot belongs to `registered`, which frees it.
    g_dbus_connection_call(state.bus, watcher_name, watcher_path, watcher_interface,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", state.bus_name.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, registered,
                           new std::shared_ptr<ItemState*>(state.alive));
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
    // Holds registration back until name_acquired runs again.
    state->name_owned = false;
    g_warning("The tray item does not own the bus name %s.", name);
}

void survey_done(const std::shared_ptr<ItemState*>& alive, unsigned round, const HostSurvey& survey) {
    ItemState* state = *alive;
    // Drops an answer that came too late. If the watcher restarts during survey 1, the round is 2
    // by the time that answer arrives, so only survey 2 counts. Vanishing does not raise the
    // round, hence the separate check for the watcher.
    if (state == nullptr || round != state->survey_round || !state->watcher_present) return;
    // The look has to be set before composing, and the icon composed before registering, so that
    // the host's first read already gets the final picture. A failed composition is only logged:
    // the item still registers.
    state->look = title_look(survey, state->theme_text);
    state->points_in_bar = survey.waybar();
    state->points_physical = survey.plasma();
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
    // The name may be owned already, so this flag is what keeps the item from registering before
    // the new watcher's hosts are surveyed.
    state->surveyed = false;
    const unsigned round = ++state->survey_round;
    // The callback holds the shared slot and its round number, not the Link, so it can tell an
    // ended item or an outdated survey from a current one.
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
    // An ownership already requested is kept, so a second call neither asks twice nor leaks a
    // Link. The new Link passes to GLib, which frees it through delete_link.
    if (name_owner != 0) return;
    owner_link = new Link{this};
    name_owner = g_bus_own_name_on_connection(bus, bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, name_acquired,
                                              name_lost, owner_link, delete_link);
}

namespace {

// --- org.kde.StatusNotifierItem ----------------------------------------------

GVariant* tooltip_value(const ItemState& state) {
    // The fields are icon name, icon pixmaps, title and description; the whole tooltip goes in as
    // the title.
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), state.tooltip.c_str(), "");
}

GVariant* item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                        GError** error, gpointer user_data) {
    // The state is the user data given at export and is read live, so a changed field is served on
    // the next read without further work.
    const auto& state = *static_cast<const ItemState*>(user_data);
    const std::string_view property = name;
    if (property == "Category") return g_variant_new_string("ApplicationStatus");
    if (property == "Id") return g_variant_new_string(state.id.c_str());
    // The label's guide, from which a host may reserve width, is the title itself.
    if (property == "Title" || property == "XAyatanaLabel" || property == "XAyatanaLabelGuide")
        return g_variant_new_string(state.title.c_str());
    if (property == "Status") return g_variant_new_string(state.status());
    if (property == "WindowId") return g_variant_new_int32(0);
    // GDBus drops a reference of what is returned here, so the kept pixmaps need an extra one for
    // each read; the freshly made values are floating and are simply consumed.
    if (property == "IconPixmap") return g_variant_ref(state.pixmaps.get());
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return empty_pixmaps();
    if (property == "IconName" || property == "IconThemePath" || property == "OverlayIconName" ||
        property == "AttentionIconName" || property == "AttentionMovieName")
        return g_variant_new_string("");
    if (property == "ToolTip") return tooltip_value(state);
    // What a screen reader says for the icon; no attention icon is ever shown.
    if (property == "IconAccessibleDesc") return g_variant_new_string(state.tooltip.c_str());
    if (property == "AttentionAccessibleDesc") return g_variant_new_string("");
    if (property == "XAyatanaOrderingIndex") return g_variant_new_uint32(0);
    if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (property == "Menu") return g_variant_new_object_path(StatusNotifier::menu_path);
    // A null result must come with the error set, as GDBus sends it on to the caller.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    return nullptr;
}

void provide_token(ItemState& state, GVariant* parameters, GDBusMethodInvocation* invocation) {
    // GNOME and Plasma send it just before Activate: the window shown then may take the focus.
    const gchar* token = nullptr;
    // Borrowed from `parameters`, so it is used only before the reply gives the invocation up.
    g_variant_get(parameters, "(&s)", &token);
    const std::string_view given = token;
    // A text of 1024 bytes still passes; one of 1025, or one that is not UTF-8, counts as an empty
    // token and also replaces the one before.
    state.activation_token = given.size() <= max_token_bytes && valid_utf8(given) ? token : "";
    // A token no call followed has started its sequence all the same.
    const LaunchFeedback earlier = state.take_launch();
    // Set only after the earlier launch was taken, so `earlier` cannot carry the new id and finish
    // it too soon.
    state.launch_id = state.activation_token;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    earlier.finish();
    if (state.on_token && !state.activation_token.empty()) state.on_token(state.activation_token);
}

void pointer_method(ItemState& state, const gchar* name, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (std::string_view(name) != "Activate") {
        // The host shows the dbusmenu itself; a secondary click (Ayatana's too)
        // and scrolling mean nothing here.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // One click told twice (waybar does, once the focus has moved) would
    // open the popover and close it at once: so soon after the last click
    // was handled, it is that click. From the end of its handling, not its
    // start: the second telling waits in the queue while a loaded machine
    // shows the popover.
    const gint64 now = g_get_monotonic_time();
    // Only hosts whose points lie in a bar are checked, and 0 means no click was handled yet. A
    // gap of exactly 50,000 counts as a new click.
    const bool repeated =
        state.points_in_bar && state.last_activate_us != 0 && now - state.last_activate_us < same_click_us;
    if (repeated) {
        // Each repeat moves the window on: with handling ended at 1,000,000, a call at 1,030,000
        // is dropped, and so is one at 1,070,000, being 40,000 after that repeat.
        state.last_activate_us = now;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    // Hosts pass the pointer position, not the icon's frame: a point-sized rectangle.
    TrayEvent event;
    event.kind = TrayEvent::Kind::Click;
    event.rect = Rect{x, y, 0, 0};
    event.button = MouseButton::Left;
    event.button_up = true;
    // The exchange empties the stored token, so it serves this one activation and a later click
    // without its own gets none.
    const ItemActivation activation{{{x, y}, state.points_in_bar, state.bar_tray, state.points_physical},
                                    std::exchange(state.activation_token, {})};
    auto activated = state.on_activation;
    auto handler = state.on_event;  // the handlers may end this item
    const std::shared_ptr<ItemState*> alive = state.alive;
    // Answered before the handlers run, so the host does not wait while the popover is being
    // shown.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The point and the token are handed over before the click itself, so they are known when the
    // click is acted on.
    if (activated) activated(activation);
    if (handler) handler(event);
    // `state` may be gone by now; only the slot can tell, so the end of handling is stamped
    // through it.
    if (ItemState* still = *alive) still->last_activate_us = g_get_monotonic_time();
}

void item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
    auto& state = *static_cast<ItemState*>(user_data);
    // Handled apart from the other methods, because it stores a launch for the call that follows
    // instead of finishing one.
    if (std::string_view(name) == "ProvideXdgActivationToken") return provide_token(state, parameters, invocation);
    // Taken first: the handlers may end this item.
    const LaunchFeedback launch = state.take_launch();
    pointer_method(state, name, parameters, invocation);
    // Works on the local copy, and for every other method, so a launch ends even when the click
    // was a repeat or the method does nothing.
    launch.finish();
}

// The null setter leaves the properties read-only.
const GDBusInterfaceVTable item_vtable{item_method, item_property, nullptr, {}};

// The state's address becomes the user data of every later call on the object, so the state must
// not move while it is registered. An id of 0 is GLib's sign of failure.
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
    // Checked up front because GVariant strings must be valid UTF-8, and these texts are later
    // sent without another check.
    if (!valid_utf8(options.id) || !valid_utf8(settings.title) || !valid_utf8(settings.tooltip) ||
        !valid_menu(settings.menu))
        return fail("The tray item's texts are not valid UTF-8.");
    const std::shared_ptr<const Image> icon = settings.icon ? settings.icon->image : nullptr;
    auto pixmaps = pixmaps_of(icon.get());
    if (!pixmaps) return std::unexpected(pixmaps.error());

    auto state = std::make_unique<ItemState>();
    // The item holds its own reference to the connection, independent of the caller's.
    state->bus = static_cast<GDBusConnection*>(g_object_ref(bus));
    // Process 4242 asks for org.kde.StatusNotifierItem-4242-1.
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
    state->on_launch_done = std::move(options.on_launch_done);
    state->on_token = std::move(options.on_token);

    GError* error = nullptr;
    state->introspection = g_dbus_node_info_new_for_xml(sni::introspection_xml, &error);
    if (state->introspection == nullptr) return fail("Could not describe the tray item: " + take_message(error));
    auto item = export_object(*state, item_path, item_interface, item_vtable);
    if (!item) return std::unexpected(item.error());
    // Stored at once, so the state knows about this object if the menu's export fails and the
    // state is dropped.
    state->item_registration = *item;
    auto menu = export_object(*state, menu_path, menu_interface, menu_vtable);
    if (!menu) return std::unexpected(menu.error());
    state->menu_registration = *menu;

    // Both objects are exported by now, so whoever sees the name appear can already read them.
    state->own_name();
    // A second Link, since GLib frees the owner's and the watch's separately.
    state->watch_link = new Link{state.get()};
    state->watcher_watch = g_bus_watch_name_on_connection(state->bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                          watcher_appeared, watcher_vanished, state->watch_link,
                                                          delete_link);
    return std::unique_ptr<StatusNotifier>(new StatusNotifier(std::move(state)));
}

StatusNotifier::StatusNotifier(std::unique_ptr<sni::ItemState> state) : state_(std::move(state)) {}

// Deleting the state needs ItemState's full definition, which is included here.
StatusNotifier::~StatusNotifier() = default;

const std::string& StatusNotifier::bus_name() const { return state_->bus_name; }

Result<void> StatusNotifier::set_title(std::string_view title) {
    if (!valid_utf8(title)) return fail("The tray item's title is not valid UTF-8.");
    if (title == state_->title) return {};
    state_->title = title;
    auto announced = state_->emit(item_path, item_interface, "NewTitle", nullptr);
    auto labelled = state_->emit(item_path, item_interface, "XAyatanaNewLabel",
                                 g_variant_new("(ss)", state_->title.c_str(), state_->title.c_str()));
    // Only a title drawn into the icon needs a new picture; elsewhere the two signals are enough.
    if (!state_->look.in_pixmap) return announced ? labelled : announced;
    auto composed = state_->compose();
    auto drawn = state_->emit(item_path, item_interface, "NewIcon", nullptr);
    // Every step has been tried by now, so one failure does not hold back the others; the earliest
    // error is the one returned.
    for (auto* step : {&announced, &labelled, &composed})
        if (!*step) return *step;
    return drawn;
}

Result<void> StatusNotifier::set_icon(const TrayIcon& icon) {
    // An image that does not fill its size is refused before it replaces the icon.
    if (auto checked = pixmaps_of(icon.image.get()); !checked) return std::unexpected(checked.error());
    state_->icon = icon.image;
    auto composed = state_->compose();
    // Sent even when composing failed; that error then takes precedence over the signal's own.
    auto announced = state_->emit(item_path, item_interface, "NewIcon", nullptr);
    return composed ? announced : composed;
}

Result<void> StatusNotifier::set_visible(bool visible) {
    if (visible == state_->visible) return {};
    // Changed before the signal, so the status sent is the new one. Hiding gives up the bus name,
    // and showing asks for it again, which leads back to registration through name_acquired.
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
    // Raised on every call, even for equal entries. The 0 sent with it is the menu's root, so
    // hosts fetch the whole layout again.
    ++state_->revision;
    return state_->emit(menu_path, menu_interface, "LayoutUpdated", g_variant_new("(ui)", state_->revision, 0));
}

Result<void> StatusNotifier::set_tooltip(std::string_view tooltip) {
    if (!valid_utf8(tooltip)) return fail("The tray item's tooltip is not valid UTF-8.");
    if (tooltip == state_->tooltip) return {};
    state_->tooltip = tooltip;
    // The signal carries no text; hosts read the ToolTip property again.
    return state_->emit(item_path, item_interface, "NewToolTip", nullptr);
}

}  // namespace desktop::gtk
