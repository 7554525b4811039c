/*
 * Gets XDG activation tokens from a Wayland compositor and spends them to raise GTK windows.
 * Registry events bind the activation global and a seat, the seat's capabilities bring a pointer
 * and keyboard, and their listeners write focus and the last press into one shared Input record. A
 * token request consumes that press and fills the single Pending record, which holds either a
 * request under way or a token kept for later. The answer arrives as an event, and the window
 * noted in Pending by then is raised with it. Nothing blocks: requests are flushed and the rest
 * happens in callbacks.
 */
#include "desktop/gtk/activation_token.hpp"

#include <gdk/gdkwayland.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xdg-activation-v1-client-protocol.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace desktop::gtk {

namespace {

// In microseconds, as g_get_monotonic_time counts: a press at 5,000,000 still serves at 6,000,000
// but not at 6,000,001.
constexpr gint64 input_lifetime_us = 1'000'000;

using Input = WaylandActivation::Input;

// Pointer and keyboard share this one slot, so the newest press of either replaces the other's.
// The surface is null when no focus is known, and such a press matches no window later.
void record_press(Input& input, std::uint32_t serial, wl_surface* surface) {
    input.serial = serial;
    input.surface = surface;
    input.at_us = g_get_monotonic_time();
}

// --- the seat's pointer and keyboard: only presses and where they go count ---

void pointer_enter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t, wl_fixed_t) {
    static_cast<Input*>(data)->pointer_focus = surface;
}
// The compositor sends leave before the enter of the next surface, so clearing here cannot wipe
// out a newer focus.
void pointer_leave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
    static_cast<Input*>(data)->pointer_focus = nullptr;
}
// The empty handlers must stay: libwayland aborts when an event arrives whose listener entry is
// null.
void pointer_motion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void pointer_button(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t, std::uint32_t state) {
    auto& input = *static_cast<Input*>(data);
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) record_press(input, serial, input.pointer_focus);
}
void pointer_axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void pointer_frame(void*, wl_pointer*) {}
void pointer_axis_source(void*, wl_pointer*, std::uint32_t) {}
void pointer_axis_stop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void pointer_axis_discrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void pointer_axis_value120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

// Entries are matched by position, so they must keep the order of the protocol's events.
const wl_pointer_listener pointer_listener{pointer_enter,       pointer_leave,     pointer_motion,
                                           pointer_button,      pointer_axis,      pointer_frame,
                                           pointer_axis_source, pointer_axis_stop, pointer_axis_discrete,
                                           pointer_axis_value120};

// The descriptor belongs to the receiver, so it would leak with each keymap event if it were not
// closed.
void keyboard_keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); }
void keyboard_enter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
    static_cast<Input*>(data)->keyboard_focus = surface;
}
void keyboard_leave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
    static_cast<Input*>(data)->keyboard_focus = nullptr;
}
void keyboard_key(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t, std::uint32_t state) {
    auto& input = *static_cast<Input*>(data);
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) record_press(input, serial, input.keyboard_focus);
}
void keyboard_modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        std::uint32_t) {}
void keyboard_repeat_info(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener keyboard_listener{keyboard_keymap, keyboard_enter,     keyboard_leave,
                                             keyboard_key,    keyboard_modifiers, keyboard_repeat_info};

// Null for a null window, one that has no GdkWindow yet, or one that is not on Wayland; callers
// treat that as nothing to activate.
wl_surface* surface_of(GtkWindow* window) {
    GdkWindow* native = window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    if (native == nullptr || !GDK_IS_WAYLAND_WINDOW(native)) return nullptr;
    return gdk_wayland_window_get_wl_surface(native);
}

}  // namespace

// --- the registry, our seat and the tokens, on GDK's queue ---

namespace {

// Released where the seat is new enough to hear of it, so the compositor stops sending its events.
template <class Object>
void let_go(Object*& object, std::uint32_t release_since, void (*release)(Object*), void (*destroy)(Object*)) {
    if (object == nullptr) return;
    // Sending a request the object's version lacks is a protocol error. With a seat bound at
    // version 4, its pointer and keyboard are released (since 3), but the seat itself is only
    // destroyed locally (since 5).
    const auto version = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(object));
    (version >= release_since ? release : destroy)(object);
    // The parameter is a reference to the member, so this clears the member and makes a second
    // drop do nothing.
    object = nullptr;
}

// The newest seat whose events our listeners know; release came with 5.
constexpr std::uint32_t seat_version = 5;

void seat_capabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    static_cast<WaylandActivation*>(data)->follow_capabilities(capabilities);
}
void seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener{seat_capabilities, seat_name};

}  // namespace

// Kept out of the unnamed namespaces, like the two callbacks below, because the friend
// declarations in the header name functions of desktop::gtk itself.
void global_added(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                  std::uint32_t version) {
    auto* self = static_cast<WaylandActivation*>(data);
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && self->activation_ == nullptr) {
        self->activation_ =
            static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
        return;
    }
    // The first seat, as GDK's default seat is; its devices come with its capabilities.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr) {
        // The lower of the two versions is bound: an offer of 9 gives 5, an offer of 3 gives 3.
        // Binding above the offer is a protocol error.
        self->seat_ = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, seat_version)));
        self->seat_name_ = name;
        wl_seat_add_listener(self->seat_, &seat_listener, self);
    }
}

void global_removed(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WaylandActivation*>(data);
    // Removal reports only the registry's number, hence the stored name. That number outlives the
    // seat, so the null check is needed too; once dropped, a seat announced later can take the
    // place.
    if (self->seat_ != nullptr && name == self->seat_name_) self->drop_seat();
}

// The token and its time are stored before arrived() runs, since that may spend the token at once.
void token_arrived(void* data, xdg_activation_token_v1*, const char* token) {
    auto& pending = *static_cast<WaylandActivation::Pending*>(data);
    pending.token = token != nullptr ? token : "";
    pending.at_us = g_get_monotonic_time();
    pending.owner->arrived(pending);
}

namespace {

const wl_registry_listener registry_listener{global_added, global_removed};
const xdg_activation_token_v1_listener token_listener{token_arrived};

// A token kept from a press serves only the focus request that press led to.
constexpr gint64 token_lifetime_us = 2'000'000;

}  // namespace

std::unique_ptr<WaylandActivation> WaylandActivation::create(GdkDisplay* display) {
    if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display)) return nullptr;
    std::unique_ptr<WaylandActivation> made(new WaylandActivation);
    // The listeners and Pending keep raw addresses into this object. It lives on the heap and
    // cannot be copied, so they hold while the unique_ptr is passed on.
    made->pending_.owner = made.get();
    made->display_ = gdk_wayland_display_get_wl_display(display);
    // The globals come with GDK's next dispatch, the seat's capabilities with the one after.
    made->registry_ = wl_display_get_registry(made->display_);
    wl_registry_add_listener(made->registry_, &registry_listener, made.get());
    wl_display_flush(made->display_);
    return made;
}

WaylandActivation::~WaylandActivation() {
    // Must come first among the steps touching the window: GObject would otherwise write into this
    // freed object when the window dies.
    set_raise(nullptr);
    if (pending_.request != nullptr) xdg_activation_token_v1_destroy(pending_.request);
    drop_seat();
    if (activation_ != nullptr) xdg_activation_v1_destroy(activation_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
}

void WaylandActivation::follow_capabilities(std::uint32_t capabilities) {
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    // A device that is already held and still announced falls through both branches. Going from
    // pointer and keyboard to keyboard alone drops the pointer and leaves the keyboard object as
    // it is.
    if (pointer && pointer_ == nullptr) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &pointer_listener, &input_);
    } else if (!pointer) {
        drop_pointer();
    }
    if (keyboard && keyboard_ == nullptr) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &keyboard_listener, &input_);
    } else if (!keyboard) {
        drop_keyboard();
    }
    wl_display_flush(display_);
}

void WaylandActivation::drop_pointer() {
    let_go(pointer_, WL_POINTER_RELEASE_SINCE_VERSION, wl_pointer_release, wl_pointer_destroy);
    // No leave event follows once the pointer is gone, so its focus has to be forgotten here.
    input_.pointer_focus = nullptr;
}

void WaylandActivation::drop_keyboard() {
    let_go(keyboard_, WL_KEYBOARD_RELEASE_SINCE_VERSION, wl_keyboard_release, wl_keyboard_destroy);
    input_.keyboard_focus = nullptr;
}

void WaylandActivation::drop_seat() {
    // The devices go before the seat they came from. Null members are skipped, so this also serves
    // the destructor when no seat was ever bound.
    drop_pointer();
    drop_keyboard();
    let_go(seat_, WL_SEAT_RELEASE_SINCE_VERSION, wl_seat_release, wl_seat_destroy);
    // A press's serial belongs to the seat it came from.
    input_.at_us = 0;
}

void WaylandActivation::set_raise(GtkWindow* window) {
    // GObject finds a weak pointer by object and address, so the old one is removed before the
    // field changes. If the window is finalized first, GObject sets the field to null itself.
    if (pending_.raise != nullptr)
        g_object_remove_weak_pointer(G_OBJECT(pending_.raise), reinterpret_cast<gpointer*>(&pending_.raise));
    pending_.raise = window;
    if (window != nullptr) g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&pending_.raise));
}

void WaylandActivation::ask_for_input_on(GtkWindow* window, const std::string& app_id) {
    wl_surface* surface = surface_of(window);
    // Zero marks a press as spent or void and needs its own test: within the first second of the
    // monotonic clock, a zero time would pass as recent.
    if (activation_ == nullptr || surface == nullptr || input_.surface != surface || input_.at_us == 0 ||
        g_get_monotonic_time() - input_.at_us > input_lifetime_us)
        return;
    ask(app_id, surface);
}

// Callers make sure activation_ is set. Only one request exists at a time: a new one discards the
// earlier request, any kept token and the window waiting for it.
void WaylandActivation::ask(const std::string& app_id, wl_surface* pressed) {
    if (pending_.request != nullptr) xdg_activation_token_v1_destroy(pending_.request);
    set_raise(nullptr);
    pending_.token.clear();
    pending_.at_us = 0;
    pending_.asked_us = g_get_monotonic_time();
    pending_.request = xdg_activation_v1_get_activation_token(activation_);
    xdg_activation_token_v1_add_listener(pending_.request, &token_listener, &pending_);
    if (pressed != nullptr) {
        // A usable press implies a live seat, because drop_seat() voids the press. Serial, surface
        // and app id must all be set before the commit, which ends the request's setup.
        xdg_activation_token_v1_set_serial(pending_.request, input_.serial, seat_);
        xdg_activation_token_v1_set_surface(pending_.request, pressed);
        input_.at_us = 0;  // one token per press
    }
    xdg_activation_token_v1_set_app_id(pending_.request, app_id.c_str());
    xdg_activation_token_v1_commit(pending_.request);
    wl_display_flush(display_);
}

void WaylandActivation::arrived(Pending& pending) {
    xdg_activation_token_v1_destroy(pending.request);
    pending.request = nullptr;
    // With no window waiting, or one destroyed meanwhile, the token stays in Pending for a later
    // activate_with_own_token().
    if (pending.raise == nullptr) return;
    // Copied first, because set_raise(nullptr) clears the field.
    GtkWindow* window = pending.raise;
    set_raise(nullptr);
    activate(window, std::exchange(pending.token, {}));
}

// True means a request is under way or a token was used, not that the compositor raised the
// window.
bool WaylandActivation::activate_with_own_token(GtkWindow* window, const std::string& app_id) {
    if (activation_ == nullptr) return false;
    // A compositor that refuses a token never answers.
    if (pending_.request != nullptr && g_get_monotonic_time() - pending_.asked_us > token_lifetime_us) {
        // A request made at 3,000,000 and unanswered at 5,000,001 is given up here, so that a
        // fresh one can be made below.
        xdg_activation_token_v1_destroy(pending_.request);
        pending_.request = nullptr;
    }
    if (!pending_.token.empty() && g_get_monotonic_time() - pending_.at_us > token_lifetime_us) pending_.token.clear();
    if (pending_.request == nullptr && pending_.token.empty()) {
        // Tried first for a token backed by a press; a request that is still null afterwards shows
        // that no press qualified.
        ask_for_input_on(window, app_id);
        // No press led here (a start, the tray's menu): a compositor may
        // still grant a token that names no input.
        if (pending_.request == nullptr) ask(app_id);
    }
    if (pending_.request != nullptr) {
        // The window named last wins: a second call before the answer replaces the first call's
        // window.
        set_raise(window);
        return true;
    }
    if (pending_.token.empty()) return false;
    activate(window, std::exchange(pending_.token, {}));
    return true;
}

void WaylandActivation::activate(GtkWindow* window, const std::string& token) {
    // Looked up anew rather than remembered, since the window may have lost its surface while the
    // token was on its way. An empty token, which is also how a null answer is stored, ends here.
    wl_surface* surface = surface_of(window);
    if (activation_ == nullptr || surface == nullptr || token.empty()) return;
    xdg_activation_v1_activate(activation_, token.c_str(), surface);
    wl_display_flush(display_);
}

}  // namespace desktop::gtk
