#pragma once

// A sway compositor on the headless backend with waybar's tray on a private
// session bus: the Wayland desktop the GUI tests run the app on. sway
// refuses to run as root, so under root it runs as the unprivileged user
// scripts/setup makes, in a runtime folder of its own; the test's own
// clients (waybar, the app, grim) reach its socket by its path.

#include "common/temp_dir.hpp"
#include "desktop/image.hpp"
#include "desktop/popover_placement.hpp"
#include "gtk/app_process.hpp"
#include "json/json.hpp"
#include "sni/private_bus.hpp"
#include "wayland/virtual_pointer.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace wayland_test {

inline constexpr const char* compositor_user = "pelso-compositor";
inline constexpr const char* app_id = "com.pelso.quota";
inline constexpr const char* main_title = "Pelso AI Quota Tracker";
inline constexpr std::chrono::milliseconds patient{90'000};
// Colours within this of the desktop's or the bar's are theirs.
inline constexpr int tolerance = 24;
inline constexpr int output_width = 1280;
inline constexpr int output_height = 800;
inline constexpr int bar_height = 30;
// What the desktop shows where nothing is: nothing in the app is this colour.
inline constexpr std::uint8_t desktop_rgb[3] = {0xff, 0x00, 0xff};
inline constexpr std::uint8_t bar_rgb[3] = {0x20, 0x20, 0x20};

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// What else a test asks of the desktop.
struct SwayOptions {
    int scale = 1;             // the output's scale: its logical size is its pixels over this
    std::string extra_config;  // more lines of sway's configuration
    // The test's pointer on the seat from the start; without it the seat
    // has none until add_pointer().
    bool pointer = true;
};

class SwayDesktop {
public:
    // waybar's bar, with only its tray, at this edge of the output.
    explicit SwayDesktop(desktop::Edge bar_edge, SwayOptions options = {});
    ~SwayDesktop();
    SwayDesktop(const SwayDesktop&) = delete;
    SwayDesktop& operator=(const SwayDesktop&) = delete;

    // Empty when sway, waybar and the pointer are ready; else why not.
    const std::string& failure() const { return failure_; }

    // The environment a Wayland client of this desktop runs with, in its own home.
    std::map<std::string, std::string> client_environment(const testing_support::TempDir& home) const;
    const std::string& bus_address() const { return bus_.address(); }
    // A connection to its session bus, as another client has.
    sni_test::Connection connect_bus() const { return bus_.connect(); }

    // sway's answer to an IPC message (swaymsg -t), parsed; none when it fails.
    std::optional<json::Value> ask(const std::string& type, const std::string& payload = {}) const;
    bool command(const std::string& text) const;
    // The window of sway's tree with this app id, tiled or floating, and with
    // this title where one is given; none when there is no such window.
    std::optional<json::Value> view(const std::string& id, const std::string& title = {}) const;

    // What the output shows now.
    std::optional<desktop::Image> screenshot() const;
    // The same, as a PNG file for a person to look at.
    bool save_screenshot(const std::string& path) const;
    // The last screenshot() as it was read, for a failure to show what a check saw.
    bool keep_last_screenshot(const std::string& path) const;
    // Where the bar is, in the output's pixels (a screenshot's).
    Box bar() const;
    int scale() const { return options_.scale; }
    // The output's scale changed while everything runs, as a person does in
    // the display settings; true once the bar has taken its new size.
    bool change_scale(int scale);

    VirtualPointer& pointer() { return *pointer_; }
    // The seat's pointer, as a mouse that connects, parked at the centre of
    // the output (bare there when it is called); false (and failure() says
    // why) when it did not come.
    bool add_pointer();
    // A keyboard that stays on the seat until the desktop ends, as one
    // plugged in does; the seat has none before.
    bool add_keyboard();
    // Moves the pointer to a spot where the desktop shows bare and waits
    // until the output shows no cursor there. sway draws the cursor into the
    // output, and so into every screenshot, until it hides it a while after
    // the last move: a test parks the pointer before it reads pixels. False
    // when it did not move or something other than the desktop shows there.
    bool park_pointer(int x, int y);
    // A key on a keyboard of the test's own.
    bool press_key(const std::string& name) const;
    // sway ends at once, as when it crashes: its clients lose their connection.
    void end_sway();

    std::string logs() const;

private:
    std::map<std::string, std::string> tool_environment() const;
    // Waits until the workspace is the output less the bar.
    bool bar_reserves_its_edge() const;

    testing_support::TempDir dir_;
    std::string runtime_;   // sway's runtime folder
    std::string display_;   // the path of its Wayland socket
    std::string ipc_;       // the path of its IPC socket
    desktop::Edge bar_edge_;
    SwayOptions options_;
    sni_test::PrivateBus bus_;
    std::unique_ptr<gtk_test::AppProcess> sway_;
    std::unique_ptr<gtk_test::AppProcess> waybar_;
    std::unique_ptr<VirtualPointer> pointer_;
    std::unique_ptr<gtk_test::AppProcess> keyboard_;
    std::string failure_;
};

// What `look` finds once it holds still (the same box twice running) and is
// at least `min_height` tall, as a popover done growing to its rows; none
// when it never does.
std::optional<Box> settled_box(const std::function<std::optional<Box>()>& look, int min_height);
// Each pixel of `box` (clipped to the image) with its red, green and blue.
void for_each_pixel(const desktop::Image& image, const Box& box,
                    const std::function<void(int x, int y, const std::uint8_t* rgb)>& visit);
// The smallest box holding every pixel of `within` whose colour is farther than `limit` from `rgb`.
std::optional<Box> box_unlike(const desktop::Image& image, const Box& within, const std::uint8_t rgb[3],
                              int limit);

}  // namespace wayland_test
