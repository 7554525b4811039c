/*
 * Runs a headless sway with a waybar on one edge and lets tests drive it and look at the result:
 * swaymsg for queries and commands, wtype for keys, grim for pictures, and pixel searches on those
 * pictures. The constructor brings everything up in order, first the bus, then sway, the bar and
 * the pointer, and leaves a text in failure_ when a step does not work. Later calls rely on the
 * socket paths it found, so that text has to be looked at first. Pictures are measured in output
 * pixels, sway's own rectangles in pixels divided by the scale.
 */
#include "wayland/sway_desktop.hpp"

#include "gtk/app_environment.hpp"
#include "desktop/decode_png.hpp"

#include <glib.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace wayland_test {

namespace fs = std::filesystem;
using gtk_test::wait_until;

namespace {

// Searches the PATH of the test process, not the shorter one given to the children. An empty
// string means that the program was not found.
std::string program(const char* name) {
    gchar* found = g_find_program_in_path(name);
    std::string path = found != nullptr ? found : "";
    g_free(found);
    return path;
}

// Mode 0644 is set whatever the umask, because sway may run as another user and has to read its
// config. The stream is closed before it is tested, so a failed flush counts as a failure.
bool write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    std::error_code error;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read,
                    error);
    return static_cast<bool>(out);
}

std::string hex(const std::uint8_t rgb[3]) {
    // A '#', six digits and the ending NUL fill the eight bytes exactly: 255, 128, 0 gives
    // "#ff8000".
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

// Runs a program to its end; its standard output, or none when it failed.
std::optional<std::string> run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    std::vector<const char*> args;
    for (const auto& argument : argv) args.push_back(argument.c_str());
    args.push_back(nullptr);
    // The list is finished before pointers into it are taken. A later push_back could move the
    // strings and leave envp pointing at freed memory.
    std::vector<std::string> pairs;
    for (const auto& [name, value] : env) pairs.push_back(name + "=" + value);
    std::vector<const char*> envp;
    for (const auto& pair : pairs) envp.push_back(pair.c_str());
    envp.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    // The child gets just the given environment, nothing inherited. No search flag is set, so
    // argv[0] has to be a full path, as program() returns it.
    const gboolean spawned = g_spawn_sync(nullptr, const_cast<gchar**>(args.data()), const_cast<gchar**>(envp.data()),
                                          G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr, &status, nullptr);
    std::string text = out != nullptr ? out : "";
    g_free(out);
    // The wait status means something only after a successful spawn, hence the order. A non-zero
    // exit and a death by signal both count as failure.
    if (spawned == FALSE || !g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
    return text;
}

const char* edge_name(desktop::Edge edge) {
    switch (edge) {
        case desktop::Edge::Top: return "top";
        case desktop::Edge::Bottom: return "bottom";
        case desktop::Edge::Left: return "left";
        case desktop::Edge::Right: return "right";
    }
    return "top";
}

}  // namespace

// Each step needs the one before it, so the first failure returns at once and leaves the later
// members empty. That is why logs() and end_sway() test the pointers before they use them.
SwayDesktop::SwayDesktop(desktop::Edge bar_edge, SwayOptions options)
    : bar_edge_(bar_edge), options_(std::move(options)) {
    const std::string sway = program("sway");
    const std::string waybar = program("waybar");
    if (sway.empty() || waybar.empty() || program("grim").empty() || program("swaymsg").empty()) {
        failure_ = "sway, swaymsg, waybar or grim is not installed (scripts/setup installs them)";
        return;
    }
    if (bus_.address().empty()) {
        failure_ = "no session bus: " + bus_.failure();
        return;
    }
    std::error_code error;
    // Opened to 0755 so that the compositor's user can pass through to the config and the runtime
    // folder.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec,
                    error);
    runtime_ = (dir_ / "runtime").string();
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    std::vector<std::string> launch;
    // sway will not run as root, so a root test run starts it through setpriv as compositor_user.
    // The runtime folder must belong to that user, because sway creates its sockets there. For an
    // ordinary user launch stays empty and sway is started directly.
    if (geteuid() == 0) {
        const passwd* user = getpwnam(compositor_user);
        if (user == nullptr) {
            failure_ = std::string("no user ") + compositor_user + " for sway, which refuses root (scripts/setup makes it)";
            return;
        }
        if (chown(runtime_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            failure_ = "cannot hand the runtime folder to " + std::string(compositor_user);
            return;
        }
        launch = {program("setpriv"), "--reuid=" + std::to_string(user->pw_uid),
                  "--regid=" + std::to_string(user->pw_gid), "--init-groups"};
    }
    ipc_ = runtime_ + "/ipc.sock";
    const fs::path config = dir_ / "sway.config";
    // The resolution and the background colour are relied on later: bar() works out its box from
    // the output size, and park_pointer() takes desktop_rgb as proof that the cursor is gone. The
    // extra config comes last, so its lines are read after these.
    write_file(config, "output HEADLESS-1 resolution " + std::to_string(output_width) + "x" +
                           std::to_string(output_height) + " position 0 0 scale " +
                           std::to_string(options_.scale) + " bg " + hex(desktop_rgb) +
                           " solid_color\n"
                           "default_border none\nfocus_follows_mouse no\n"
                           // No client here speaks X, and XWayland's sockets and lock would outlive a killed sway.
                           "xwayland disable\n"
                           // The cursor is drawn into the output: gone from screenshots soon after it moves.
                           "seat * hide_cursor 100\n" +
                           options_.extra_config + "\n");
    // The headless backend needs no display, pixman draws without a GPU, and the libinput setting
    // lets the start succeed with no input devices. SWAYSOCK fixes the path of the control socket,
    // so ask() knows it beforehand.
    std::map<std::string, std::string> env{{"XDG_RUNTIME_DIR", runtime_},     {"HOME", dir_.path().string()},
                                           {"WLR_BACKENDS", "headless"},     {"WLR_RENDERER", "pixman"},
                                           {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"SWAYSOCK", ipc_},
                                           {"PATH", "/usr/bin:/bin"}};
    // Splits the list into a program and its arguments. Under root setpriv is the program, and its
    // options, sway, -c and the config path follow; otherwise sway is the program and just -c and
    // the path remain.
    launch.push_back(sway);
    const std::string executable = launch.front();
    launch.erase(launch.begin());
    launch.insert(launch.end(), {"-c", config.string()});
    sway_ = std::make_unique<gtk_test::AppProcess>(executable, env, dir_ / "sway.log", launch);
    if (!sway_->started()) {
        failure_ = "sway did not start: " + sway_->failure();
        return;
    }
    // A dead sway also ends the wait, so a crash does not cost the whole timeout; the test after
    // the loop tells the two apart. Existing sockets are not enough, sway must also answer a
    // query.
    const bool up = wait_until([&] {
        if (!sway_->running()) return true;
        // Skips the .lock file beside the socket. display_ becomes the full path, not a bare name:
        // Wayland accepts an absolute path, so clients can connect while using another runtime
        // folder than sway's.
        for (const auto& entry : fs::directory_iterator(runtime_, error))
            if (entry.path().filename().string().starts_with("wayland-") && entry.path().extension() != ".lock")
                display_ = entry.path().string();
        return !display_.empty() && fs::exists(ipc_) && ask("get_outputs").has_value();
    });
    if (!up || !sway_->running()) {
        failure_ = "sway did not come up: " + logs();
        return;
    }

    // waybar: a bar with only the tray, in colours the test can tell apart.
    const fs::path bar_config = dir_ / "waybar.json";
    // A bar at the top or bottom runs across the output, so its thickness is a height; at the left
    // or right it is a width.
    const bool across = bar_edge == desktop::Edge::Top || bar_edge == desktop::Edge::Bottom;
    json::Value bar{{"layer", "top"}, {"position", edge_name(bar_edge)}, {across ? "height" : "width", bar_height},
                    {"modules-right", json::Value::array({"tray"})}, {"tray", {{"icon-size", 20}, {"spacing", 6}}}};
    write_file(bar_config, bar.dump(2));
    const fs::path style = dir_ / "waybar.css";
    write_file(style, "* { border: none; border-radius: 0; min-height: 0; }\nwindow#waybar { background: " +
                          hex(bar_rgb) + "; }\n");
    const fs::path bar_home = dir_ / "bar-home";
    // The bar gets its own runtime folder, since sway's may belong to another user.
    // tool_environment() hands the same folder to grim and wtype.
    fs::create_directories(bar_home / "runtime");
    fs::permissions(bar_home / "runtime", fs::perms::owner_all);
    // The bus address must be the one client_environment() gives to the programs under test, or
    // their tray icons and the bar's tray would never meet.
    std::map<std::string, std::string> bar_env{{"HOME", bar_home.string()},
                                               {"XDG_RUNTIME_DIR", (bar_home / "runtime").string()},
                                               {"WAYLAND_DISPLAY", display_},
                                               {"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                                               {"LANG", "C.UTF-8"},
                                               {"PATH", "/usr/bin:/bin"}};
    // Its log goes to standard output: joined to its errors, so a failure shows what the bar did.
    waybar_ = std::make_unique<gtk_test::AppProcess>(
        "/bin/sh", bar_env, dir_ / "waybar.log",
        std::vector<std::string>{"-c", "exec \"$0\" \"$@\" 1>&2", waybar, "-l", "debug", "-c", bar_config.string(),
                                 "-s", style.string()});
    if (!waybar_->started()) {
        failure_ = "waybar did not start: " + waybar_->failure();
        return;
    }
    // Its bar reserves its edge once it is up: the workspace is smaller than the output.
    if (!bar_reserves_its_edge() || !waybar_->running()) {
        failure_ = "waybar's bar did not come up: " + logs();
        return;
    }
    // Comes last because parking the pointer reads screenshots of the finished desktop. The result
    // can be dropped, as add_pointer() records its own failure.
    if (options_.pointer) add_pointer();
}

bool SwayDesktop::add_pointer() {
    pointer_ = std::make_unique<VirtualPointer>(display_, output_width, output_height);
    if (!pointer_->failure().empty()) {
        failure_ = pointer_->failure();
        return false;
    }
    // Parked at once, so even the first screenshot a test reads holds no cursor.
    if (!park_pointer(output_width / 2, output_height / 2)) failure_ = "the pointer did not move or its cursor stayed";
    // failure_ is not cleared here, so a failure from an earlier step makes this false as well.
    return failure_.empty();
}

// The sleep is counted in milliseconds, so the keyboard stays for an hour unless the process is
// ended sooner.
bool SwayDesktop::add_keyboard() {
    // wtype's keyboard lasts while it sleeps.
    keyboard_ = std::make_unique<gtk_test::AppProcess>("/usr/bin/wtype", tool_environment(), dir_ / "keyboard.log",
                                                       std::vector<std::string>{"-s", "3600000"});
    if (!keyboard_->started()) failure_ = "the keyboard did not come: " + keyboard_->failure();
    return keyboard_->started();
}

void SwayDesktop::end_sway() {
    // SIGKILL leaves sway no time to say goodbye, so clients see their compositor vanish. The
    // number is sway's own even under root, since setpriv replaces itself with the program it
    // starts. The object is kept, so its log can still be read.
    if (sway_ && sway_->started()) kill(sway_->pid(), SIGKILL);
}

// Returns once the cursor has disappeared, which the config asks for 100 ms after a move. The
// point has to lie over bare desktop: a window within reach would never match the background, and
// the wait would run out.
bool SwayDesktop::park_pointer(int x, int y) {
    if (!pointer_->move_to(x, y)) return false;
    // The cursor's image is its size (24 at scale 1) from its hot spot at most.
    const int reach = 32 * options_.scale;
    const Box around{x - reach, y - reach, x + reach, y + reach};
    return wait_until([&] {
        const auto shot = screenshot();
        // A failed screenshot counts as "not yet" and is tried again.
        return shot && !box_unlike(*shot, around, desktop_rgb, tolerance);
    }, patient);
}

bool SwayDesktop::bar_reserves_its_edge() const {
    const bool across = bar_edge_ == desktop::Edge::Top || bar_edge_ == desktop::Edge::Bottom;
    return wait_until([&] {
        // True for a dead bar too, to end the wait early. Callers therefore have to ask running()
        // themselves before they trust the result.
        if (!waybar_->running()) return true;
        const auto workspaces = ask("get_workspaces");
        // The expected size is in sway's logical units. For example, an output 800 pixels high at
        // scale 2 with a bar of 30 leaves 800 / 2 - 30 = 370.
        const int left = (across ? output_height : output_width) / options_.scale - bar_height;
        return workspaces && workspaces->is_array() && !workspaces->empty() &&
               (*workspaces)[0]["rect"][across ? "height" : "width"] == left;
    });
}

bool SwayDesktop::change_scale(int scale) {
    if (!command("output HEADLESS-1 scale " + std::to_string(scale))) return false;
    // Set after the command went through and before the wait, which computes the expected
    // workspace from it. If the command fails, the old scale stays in force.
    options_.scale = scale;
    return bar_reserves_its_edge() && waybar_->running();
}

// Clients go before the compositor; the other way round they would lose their connection while
// still running.
SwayDesktop::~SwayDesktop() {
    keyboard_.reset();
    pointer_.reset();
    waybar_.reset();
    sway_.reset();
}

std::map<std::string, std::string> SwayDesktop::client_environment(const testing_support::TempDir& home) const {
    auto env = gtk_test::app_environment(home, "", bus_.address(), 0);
    // GDK chooses for itself, as it does in a person's session.
    for (const char* x_only : {"DISPLAY", "GDK_BACKEND", "WEBKIT_INSPECTOR_HTTP_SERVER"}) env.erase(x_only);
    env["WAYLAND_DISPLAY"] = display_;
    return env;
}

// The socket is named with -s because the environment passed on holds nothing but PATH. A program
// that cannot run, a failed request and unreadable output all give an empty result.
std::optional<json::Value> SwayDesktop::ask(const std::string& type, const std::string& payload) const {
    std::vector<std::string> argv{program("swaymsg"), "-s", ipc_, "-r", "-t", type};
    if (!payload.empty()) argv.push_back(payload);
    const auto out = run(argv, {{"PATH", "/usr/bin:/bin"}});
    if (!out) return std::nullopt;
    // With exceptions turned off, bad JSON comes back as a discarded value instead of being thrown
    // through the test.
    const json::Value parsed = json::Value::parse(*out, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// Relies on the exit status of swaymsg, which is not zero when sway refuses the command; the reply
// itself is not looked at.
bool SwayDesktop::command(const std::string& text) const { return ask("command", text).has_value(); }

namespace {

// Searches depth first, tiled children before floating ones, and returns the first match. app_id
// may be missing or null on a node, hence the type check. The pointer leads into the given tree
// and is valid just as long as that tree.
const json::Value* find_view(const json::Value& node, const std::string& id) {
    if (node.contains("app_id") && node["app_id"].is_string() && node["app_id"].get<std::string>() == id) return &node;
    for (const char* children : {"nodes", "floating_nodes"})
        if (node.contains(children))
            for (const auto& child : node[children])
                if (const auto* found = find_view(child, id)) return found;
    return nullptr;
}

}  // namespace

std::optional<json::Value> SwayDesktop::view(const std::string& id, const std::string& title) const {
    const auto tree = ask("get_tree");
    if (!tree) return std::nullopt;
    const auto* found = find_view(*tree, id);
    // The title has to match exactly, and an empty one accepts any view. If several views share
    // the id, just the first found is compared, so a second one with the right title is not seen.
    if (found == nullptr || (!title.empty() && found->value("name", "") != title)) return std::nullopt;
    // Copied out, because found points into the local tree.
    return *found;
}

// grim, wtype: Wayland clients with no home of their own.
std::map<std::string, std::string> SwayDesktop::tool_environment() const {
    return {{"WAYLAND_DISPLAY", display_}, {"XDG_RUNTIME_DIR", (dir_ / "bar-home" / "runtime").string()},
            {"PATH", "/usr/bin:/bin"}};
}

// Every call overwrites the same shot.png, including the repeated ones made while park_pointer()
// waits.
std::optional<desktop::Image> SwayDesktop::screenshot() const {
    // Through a file: the PNG's bytes hold NULs, which a captured output would cut at.
    const std::string file = (dir_ / "shot.png").string();
    if (!save_screenshot(file)) return std::nullopt;
    gchar* contents = nullptr;
    gsize length = 0;
    if (g_file_get_contents(file.c_str(), &contents, &length, nullptr) == FALSE) return std::nullopt;
    auto image = desktop::decode_png(std::string_view(contents, length));
    g_free(contents);
    if (!image) return std::nullopt;
    return std::move(*image);
}

bool SwayDesktop::save_screenshot(const std::string& path) const {
    return run({program("grim"), path}, tool_environment()).has_value();
}

// Copies the picture that the last screenshot() wrote, so what is kept is what the test judged,
// not a new picture of a later moment. Without an earlier one the copy fails and the result is
// false.
bool SwayDesktop::keep_last_screenshot(const std::string& path) const {
    std::error_code failed;
    std::filesystem::copy_file(dir_ / "shot.png", path, std::filesystem::copy_options::overwrite_existing, failed);
    return !failed;
}

Box SwayDesktop::bar() const {
    // The bar's height is in logical units and the box in output pixels, so a height of 30 becomes
    // 60 at scale 2. Right and bottom lie one past the last pixel.
    const int thickness = bar_height * options_.scale;
    switch (bar_edge_) {
        case desktop::Edge::Top: return {0, 0, output_width, thickness};
        case desktop::Edge::Bottom: return {0, output_height - thickness, output_width, output_height};
        case desktop::Edge::Left: return {0, 0, thickness, output_height};
        case desktop::Edge::Right: return {output_width - thickness, 0, output_width, output_height};
    }
    return {0, 0, output_width, thickness};
}

bool SwayDesktop::press_key(const std::string& name) const {
    const std::string wtype = program("wtype");
    // The constructor does not insist on wtype, so it may be missing here.
    if (wtype.empty()) return false;
    return run({wtype, "-k", name}, tool_environment()).has_value();
}

std::string SwayDesktop::logs() const {
    std::string text;
    if (sway_) text += "sway:\n" + sway_->stderr_text();
    // Whether the bar still runs: a bar that ended leaves its tray with no host.
    if (waybar_)
        text += std::string("\nwaybar") + (waybar_->running() ? "" : " (ended)") + ":\n" + waybar_->stderr_text();
    return text;
}

// Waits until two looks in a row give the same box, since a window that is still growing or moving
// gives a different one each time. The result is empty when the patient wait runs out first.
std::optional<Box> settled_box(const std::function<std::optional<Box>()>& look, int min_height) {
    std::optional<Box> last;
    std::optional<Box> settled;
    wait_until([&] {
        const auto now = look();
        const bool same = now && last && now->left == last->left && now->top == last->top &&
                          now->right == last->right && now->bottom == last->bottom;
        // Stored after the comparison, or a box would be compared with itself. An empty look is
        // stored as well, so the count of equal looks starts again after a gap.
        last = now;
        // A box that stands still but is too low does not end the wait; it may be a window that
        // has not reached its full size.
        if (same && now->height() >= min_height) settled = now;
        return settled.has_value();
    }, patient);
    return settled;
}

// The box is clipped to the image, so callers may pass one that reaches past the border, and a box
// wholly outside visits nothing.
void for_each_pixel(const desktop::Image& image, const Box& box,
                    const std::function<void(int x, int y, const std::uint8_t* rgb)>& visit) {
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    // Pixels lie row by row with four bytes each: in an image 100 wide, x 3 and y 2 start at byte
    // (2 * 100 + 3) * 4 = 812.
    for (int y = std::max(0, box.top); y < std::min(box.bottom, height); ++y)
        for (int x = std::max(0, box.left); x < std::min(box.right, width); ++x)
            visit(x, y, &image.rgba[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4]);
}

// Gives the smallest box around the pixels that differ from the colour, or nothing if none does.
// One channel off by more than the limit is enough: with a limit of 10 and a wanted value of 100,
// 110 still matches and 111 does not. Alpha is ignored.
std::optional<Box> box_unlike(const desktop::Image& image, const Box& within, const std::uint8_t rgb[3],
                              int limit) {
    std::optional<Box> found;
    for_each_pixel(image, within, [&](int x, int y, const std::uint8_t* pixel) {
        if (std::abs(pixel[0] - rgb[0]) <= limit && std::abs(pixel[1] - rgb[1]) <= limit &&
            std::abs(pixel[2] - rgb[2]) <= limit)
            return;
        // The first differing pixel starts a box of size 1 by 1; the lines below then widen it,
        // with right and bottom kept one past the pixel.
        if (!found) found = Box{x, y, x + 1, y + 1};
        found->left = std::min(found->left, x);
        found->top = std::min(found->top, y);
        found->right = std::max(found->right, x + 1);
        found->bottom = std::max(found->bottom, y + 1);
    });
    return found;
}

}  // namespace wayland_test
