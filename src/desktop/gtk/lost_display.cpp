#include "desktop/gtk/lost_display.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace desktop::gtk {

namespace {

constexpr short hung_up = POLLHUP | POLLERR;

bool hangs_up_now(int fd) {
    pollfd watched{fd, 0, 0};
    return poll(&watched, 1, 0) > 0 && (watched.revents & hung_up) != 0;
}

// A source that is ready as soon as the socket hangs up, in prepare as in
// check: GDK's own prepare flushes the connection, and ends the process when
// that fails, so it must not run once the socket is dead. A ready source
// keeps the main loop from preparing and checking those of lower priority.
struct HangUpSource {
    GSource source;
    int fd;
    gpointer tag;
};

gboolean hang_up_prepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return hangs_up_now(reinterpret_cast<HangUpSource*>(source)->fd) ? TRUE : FALSE;
}

gboolean hang_up_check(GSource* source) {
    auto* hang_up = reinterpret_cast<HangUpSource*>(source);
    return (g_source_query_unix_fd(source, hang_up->tag) & (G_IO_HUP | G_IO_ERR)) != 0 ? TRUE : FALSE;
}

gboolean hang_up_dispatch(GSource*, GSourceFunc callback, gpointer data) { return callback(data); }

GSourceFuncs hang_up_funcs{hang_up_prepare, hang_up_check, hang_up_dispatch, nullptr, nullptr, nullptr};

}  // namespace

LostDisplayWatch::LostDisplayWatch(Display display, std::function<void(const std::string&)> end,
                                   std::chrono::milliseconds patience)
    : display_(std::move(display)), end_(std::move(end)), patience_(patience) {
    wake_ = eventfd(0, EFD_CLOEXEC);
    // Ahead of GDK's event source, which is at the default priority.
    source_ = g_source_new(&hang_up_funcs, sizeof(HangUpSource));
    auto* hang_up = reinterpret_cast<HangUpSource*>(source_);
    hang_up->fd = display_.fd;
    hang_up->tag = g_source_add_unix_fd(source_, display_.fd, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR));
    g_source_set_priority(source_, G_PRIORITY_HIGH);
    g_source_set_callback(source_, on_hang_up, this, nullptr);
    g_source_attach(source_, nullptr);
    if (wake_ >= 0) guard_ = std::thread([this] { guard(); });
}

LostDisplayWatch::~LostDisplayWatch() {
    g_source_destroy(source_);
    g_source_unref(source_);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
    }
    if (guard_.joinable()) guard_.join();
    if (wake_ >= 0) close(wake_);
}

bool LostDisplayWatch::end_if_lost() {
    if (!gone()) return false;
    end_here();
    return true;
}

bool LostDisplayWatch::gone() const {
    return hangs_up_now(display_.fd) || (display_.failure && display_.failure().has_value());
}

std::string LostDisplayWatch::reason() const {
    if (display_.failure)
        if (auto failure = display_.failure()) return *failure;
    return "the compositor closed the connection";
}

bool LostDisplayWatch::take_end() {
    {
        std::lock_guard lock(mutex_);
        if (taken_) return false;
        taken_ = true;
    }
    changed_.notify_all();
    end_(reason());
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
    return true;
}

// Where the guard has it, this thread keeps away from GTK, which would end
// the process at once on seeing the connection gone, until the guard is done.
void LostDisplayWatch::end_here() {
    if (take_end()) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ended_; });
}

void LostDisplayWatch::guard() {
    // No events asked for: only a hang-up or an error wakes it, never GDK's reading.
    pollfd watched[2]{{display_.fd, 0, 0}, {wake_, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[1].revents != 0 || (watched[0].revents & POLLNVAL) != 0) return;
        if ((watched[0].revents & hung_up) != 0) break;
    }
    {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, patience_, [this] { return taken_ || stopping_; })) return;
    }
    (void)take_end();
}

gboolean LostDisplayWatch::on_hang_up(gpointer self) {
    static_cast<LostDisplayWatch*>(self)->end_here();
    return G_SOURCE_REMOVE;
}

std::optional<std::string> wayland_failure(wl_display* display) {
    const int error = wl_display_get_error(display);
    if (error == 0) return std::nullopt;
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
        return fmt::format("the compositor ended the connection for a protocol error (error {} on {}@{})", code,
                           interface != nullptr ? interface->name : "an object", id);
    }
    return fmt::format("the connection failed ({})", g_strerror(error));
}

}  // namespace desktop::gtk
