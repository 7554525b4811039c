#pragma once

// What the item's two exported objects share, and the calls that find it.

#include "desktop/gtk/status_notifier.hpp"
#include "desktop/gtk/status_notifier_pixmaps.hpp"
#include "desktop/gtk/tray_hosts.hpp"
#include "glib_owned/owned.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace desktop::gtk::sni {

using VariantPtr = glib_owned::Variant;
using glib_owned::take_message;

inline bool valid_utf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE;
}

struct ItemState;

// A launch-feedback sequence taken from the item, to be ended after a call
// whose handlers may end the item itself.
struct LaunchFeedback {
    std::string id;
    std::function<void(const std::string&)> end;
    void finish() const {
        if (!id.empty() && end) end(id);
    }
};

// Calls that arrive after the item is gone find no state here.
struct Link {
    sni::ItemState* state = nullptr;
};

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
    std::function<void(const std::string&)> on_token;
    // How the hosts' points read, from the survey; the token the host gave for the coming Activate.
    bool points_in_bar = false;
    bool points_physical = false;
    std::optional<TrayPlace> bar_tray;
    std::string activation_token;
    gint64 last_activate_us = 0;  // monotonic: when the last click was handled
    // The sequence the host's last token started, until the host's next call.
    std::string launch_id;
    std::function<void(const std::string&)> on_launch_done;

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

    LaunchFeedback take_launch() { return {std::exchange(launch_id, {}), on_launch_done}; }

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

}  // namespace desktop::gtk::sni
