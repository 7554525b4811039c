#include "desktop/gtk/activation_token.hpp"

#include <gdk/gdkwayland.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xdg-activation-v1-client-protocol.h>

#include <cstring>
#include <optional>

namespace desktop::gtk {

namespace {

constexpr gint64 input_lifetime_us = 1'000'000;

using Input = WaylandActivation::Input;

void record_press(Input& input, std::uint32_t serial, wl_surface* surface) {
    input.serial = serial;
    input.surface = surface;
    input.at_us = g_get_monotonic_time();
}

// --- the seat's pointer and keyboard: only presses and where they go count ---

void pointer_enter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t, wl_fixed_t) {
    static_cast<Input*>(data)->pointer_focus = surface;
}
void pointer_leave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
    static_cast<Input*>(data)->pointer_focus = nullptr;
}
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

const wl_pointer_listener pointer_listener{pointer_enter,       pointer_leave,     pointer_motion,
                                           pointer_button,      pointer_axis,      pointer_frame,
                                           pointer_axis_source, pointer_axis_stop, pointer_axis_discrete,
                                           pointer_axis_value120};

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

// --- the registry, on our own queue ---

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, xdg_activation_v1_interface.name) != 0) return;
    auto** activation = static_cast<xdg_activation_v1**>(data);
    if (*activation == nullptr)
        *activation = static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}
void global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener{global, global_remove};

void token_done(void* data, xdg_activation_token_v1*, const char* token) {
    *static_cast<std::optional<std::string>*>(data) = token != nullptr ? token : "";
}
const xdg_activation_token_v1_listener token_listener{token_done};

wl_surface* surface_of(GtkWindow* window) {
    GdkWindow* native = window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    if (native == nullptr || !GDK_IS_WAYLAND_WINDOW(native)) return nullptr;
    return gdk_wayland_window_get_wl_surface(native);
}

}  // namespace

std::unique_ptr<WaylandActivation> WaylandActivation::create(GdkDisplay* display) {
    if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display)) return nullptr;
    GdkSeat* gdk_seat = gdk_display_get_default_seat(display);
    if (gdk_seat == nullptr) return nullptr;
    std::unique_ptr<WaylandActivation> made(new WaylandActivation);
    made->display_ = gdk_wayland_display_get_wl_display(display);
    made->seat_ = gdk_wayland_seat_get_wl_seat(gdk_seat);
    made->queue_ = wl_display_create_queue(made->display_);
    wl_registry* registry = wl_display_get_registry(made->display_);
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(registry), made->queue_);
    wl_registry_add_listener(registry, &registry_listener, &made->activation_);
    wl_display_roundtrip_queue(made->display_, made->queue_);
    wl_registry_destroy(registry);
    if (made->activation_ == nullptr || made->seat_ == nullptr) return nullptr;
    // On GDK's queue, like the seat: GDK's own dispatch hears them.
    const GdkSeatCapabilities capabilities = gdk_seat_get_capabilities(gdk_seat);
    if ((capabilities & GDK_SEAT_CAPABILITY_POINTER) != 0) {
        made->pointer_ = wl_seat_get_pointer(made->seat_);
        wl_pointer_add_listener(made->pointer_, &pointer_listener, &made->input_);
    }
    if ((capabilities & GDK_SEAT_CAPABILITY_KEYBOARD) != 0) {
        made->keyboard_ = wl_seat_get_keyboard(made->seat_);
        wl_keyboard_add_listener(made->keyboard_, &keyboard_listener, &made->input_);
    }
    return made;
}

WaylandActivation::~WaylandActivation() {
    if (pointer_ != nullptr) wl_pointer_destroy(pointer_);
    if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
    if (activation_ != nullptr) xdg_activation_v1_destroy(activation_);
    if (queue_ != nullptr) wl_event_queue_destroy(queue_);
}

std::string WaylandActivation::token_for_input_on(GtkWindow* window, const std::string& app_id) {
    wl_surface* surface = surface_of(window);
    if (surface == nullptr || input_.surface != surface || input_.at_us == 0 ||
        g_get_monotonic_time() - input_.at_us > input_lifetime_us)
        return {};
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(activation_);
    std::optional<std::string> answer;
    xdg_activation_token_v1_add_listener(token, &token_listener, &answer);
    xdg_activation_token_v1_set_serial(token, input_.serial, seat_);
    xdg_activation_token_v1_set_surface(token, surface);
    xdg_activation_token_v1_set_app_id(token, app_id.c_str());
    xdg_activation_token_v1_commit(token);
    // The answer comes at once; a compositor that refuses may send none.
    for (int round = 0; round < 2 && !answer; ++round)
        if (wl_display_roundtrip_queue(display_, queue_) < 0) break;
    xdg_activation_token_v1_destroy(token);
    input_.at_us = 0;  // one token per press
    return answer.value_or("");
}

void WaylandActivation::activate(GtkWindow* window, const std::string& token) {
    wl_surface* surface = surface_of(window);
    if (surface == nullptr || token.empty()) return;
    xdg_activation_v1_activate(activation_, token.c_str(), surface);
    wl_display_flush(display_);
}

}  // namespace desktop::gtk
