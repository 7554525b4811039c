/*
 * Drives a mouse on a wlroots compositor by speaking its virtual pointer protocol through
 * libwayland, with the protocol's interface tables declared here. The constructor connects, finds
 * the manager in the registry and has it create the device; a step that fails leaves its reason in
 * failure_, which stops move_to(), and so click(), before a proxy is used. Motions and button
 * changes are each sent as a request, a frame and a roundtrip, so the compositor has processed
 * them when the call returns true.
 */
#include "wayland/virtual_pointer.hpp"

#include <wayland-client.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace wayland_test {

namespace {

// The two interfaces of wlroots' virtual pointer protocol, as this test uses
// them: every request in its order, no events.
extern const wl_interface virtual_pointer_interface;
// One entry per argument of "?on": the seat, which the "?" lets be null, then the new object.
const wl_interface* create_types[] = {&wl_seat_interface, &virtual_pointer_interface};
const wl_message manager_requests[] = {
    {"create_virtual_pointer", "?on", create_types},
    {"destroy", "", nullptr},
};
const wl_interface manager_interface = {"zwlr_virtual_pointer_manager_v1", 1, 2, manager_requests, 0, nullptr};
const wl_interface* no_types[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
// A request's place in this array is its opcode on the wire: button, third, is 2. Reordering
// entries would send other requests.
const wl_message pointer_requests[] = {
    {"motion", "uff", no_types},       {"motion_absolute", "uuuuu", no_types}, {"button", "uuu", no_types},
    {"axis", "uuf", no_types},         {"frame", "", nullptr},                 {"axis_source", "u", no_types},
    {"axis_stop", "uu", no_types},     {"axis_discrete", "uufi", no_types},    {"destroy", "", nullptr},
};
const wl_interface virtual_pointer_interface = {"zwlr_virtual_pointer_v1", 1, 9, pointer_requests, 0, nullptr};

constexpr std::uint32_t motion_absolute = 1;
constexpr std::uint32_t button_request = 2;
constexpr std::uint32_t frame_request = 4;
constexpr std::uint32_t destroy_request = 8;
constexpr std::uint32_t left_button = 0x110;  // BTN_LEFT

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, manager_interface.name) == 0)
        *static_cast<wl_proxy**>(data) =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &manager_interface, 1));
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registry_listener{on_global, on_global_remove};

}  // namespace

VirtualPointer::VirtualPointer(const std::string& display, int width, int height) : width_(width), height_(height) {
    display_ = wl_display_connect(display.c_str());
    if (display_ == nullptr) {
        failure_ = "no connection to the compositor at " + display;
        return;
    }
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &registry_listener, &manager_);
    // Returns once the compositor has announced its globals, so a manager_ still null means it has
    // none to offer.
    wl_display_roundtrip(display_);
    wl_registry_destroy(registry);
    if (manager_ == nullptr) {
        failure_ = "the compositor offers no virtual pointer";
        return;
    }
    pointer_ = wl_proxy_marshal_constructor(manager_, 0, &virtual_pointer_interface, nullptr, nullptr);
    // The proxy exists on this side at once; only the roundtrip shows a refusal, as a protocol
    // error.
    if (pointer_ == nullptr || wl_display_roundtrip(display_) < 0) failure_ = "the virtual pointer was refused";
}

VirtualPointer::~VirtualPointer() {
    if (pointer_ != nullptr) wl_proxy_marshal(pointer_, destroy_request), wl_proxy_destroy(pointer_);
    if (manager_ != nullptr) wl_proxy_marshal(manager_, 1), wl_proxy_destroy(manager_);
    if (display_ != nullptr) {
        // Disconnecting does not flush, so this delivers the destroy requests first.
        wl_display_roundtrip(display_);
        wl_display_disconnect(display_);
    }
}

bool VirtualPointer::flush() { return wl_display_roundtrip(display_) >= 0; }

bool VirtualPointer::move_to(int x, int y) {
    if (!failure_.empty()) return false;
    // The position counts as a fraction of the size sent with it: x 640 of width 1280 is the
    // middle. time_ is a made-up clock that only rises: a first click sends 10, 20 and 30.
    wl_proxy_marshal(pointer_, motion_absolute, time_ += 10, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                     static_cast<uint32_t>(width_), static_cast<uint32_t>(height_));
    wl_proxy_marshal(pointer_, frame_request);
    return flush();
}

bool VirtualPointer::button(bool pressed) {
    // Does not look at failure_: click() gets here only after move_to() succeeded.
    wl_proxy_marshal(pointer_, button_request, time_ += 10, left_button, pressed ? 1u : 0u);
    wl_proxy_marshal(pointer_, frame_request);
    return flush();
}

bool VirtualPointer::click(int x, int y) {
    if (!move_to(x, y)) return false;
    // A person's click: the pointer rests a moment, the button goes down and up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!button(true)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    return button(false);
}

}  // namespace wayland_test
