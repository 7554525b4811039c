#include "desktop/gtk/lost_display.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace desktop::gtk {
namespace {

using namespace std::chrono_literals;

// Long only to end a hang.
constexpr auto limit = 20s;

// A display connection stood in for by a socket pair: the far end plays the compositor.
struct Connection {
    Connection() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
    ~Connection() {
        for (const int end : ends)
            if (end >= 0) close(end);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void compositor_goes() {
        close(ends[1]);
        ends[1] = -1;
    }
    LostDisplayWatch::Display display(std::optional<std::string> failure = std::nullopt) const {
        return {ends[0], [failure] { return failure; }};
    }

    int ends[2]{-1, -1};
};

// What `end` was called with, and where; with the main loop's other sources in `order`.
struct Endings {
    struct Ending {
        std::string reason;
        std::thread::id thread;
    };

    std::function<void(const std::string&)> record() {
        return [this](const std::string& reason) {
            std::lock_guard lock(mutex);
            seen.push_back({reason, std::this_thread::get_id()});
            order.push_back("end");
        };
    }
    std::vector<Ending> all() {
        std::lock_guard lock(mutex);
        return seen;
    }
    std::vector<std::string> sources() {
        std::lock_guard lock(mutex);
        return order;
    }

    std::mutex mutex;
    std::vector<Ending> seen;
    std::vector<std::string> order;
};

// Stands in for GDK's event source: notes each preparing once the connection is gone.
struct FakeGdkSource {
    GSource source;
    Endings* endings;
    Connection* connection;
};

gboolean gdk_prepare(GSource* source, gint* timeout) {
    *timeout = 1;
    auto* gdk = reinterpret_cast<FakeGdkSource*>(source);
    if (gdk->connection->ends[1] < 0) {
        std::lock_guard lock(gdk->endings->mutex);
        gdk->endings->order.push_back("gdk");
    }
    return FALSE;
}
gboolean gdk_check(GSource*) { return FALSE; }
gboolean gdk_dispatch(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }
GSourceFuncs gdk_funcs{gdk_prepare, gdk_check, gdk_dispatch, nullptr, nullptr, nullptr};

bool iterate_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// In the loop that sees the hang-up, ahead of GDK's own source (which would
// end the process at once), with the connection's own reason where it has one.
TEST(LostDisplay, TheMainLoopEndsAheadOfGdksSourceWithTheReason) {
    struct Case {
        const char* name;
        std::optional<std::string> failure;
        std::string reason;
    };
    const std::string protocol_error = "the compositor ended the connection for a protocol error (error 0 on wl_seat@21)";
    for (const auto& c : std::vector<Case>{{"gone", std::nullopt, "the compositor closed the connection"},
                                           {"a protocol error", protocol_error, protocol_error}}) {
        SCOPED_TRACE(c.name);
        Connection connection;
        Endings endings;
        // GDK's source, there before the watch, at the default priority: its
        // prepare flushes the connection and ends the process when that fails.
        GSource* gdk = g_source_new(&gdk_funcs, sizeof(FakeGdkSource));
        reinterpret_cast<FakeGdkSource*>(gdk)->endings = &endings;
        reinterpret_cast<FakeGdkSource*>(gdk)->connection = &connection;
        g_source_attach(gdk, nullptr);
        {
            LostDisplayWatch watch(connection.display(c.failure), endings.record(), 10min);
            connection.compositor_goes();
            EXPECT_TRUE(iterate_until([&] { return endings.sources().size() >= 2; }));
        }
        g_source_destroy(gdk);
        g_source_unref(gdk);
        ASSERT_FALSE(endings.sources().empty());
        EXPECT_EQ(endings.sources().front(), "end");
        const auto seen = endings.all();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].reason, c.reason);
        EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
    }
}

// The main thread stuck (in GTK's wait for a token) does not stop the
// ending; once it comes round it does not end a second time.
TEST(LostDisplay, AStuckMainLoopIsEndedByTheGuard) {
    Connection connection;
    Endings endings;
    LostDisplayWatch watch(connection.display(), endings.record(), 50ms);
    connection.compositor_goes();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (endings.all().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    const auto seen = endings.all();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(seen[0].reason, "the compositor closed the connection");

    for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(endings.all().size(), 1u);
}

// Asked before a call that would wait on the display: nothing while it is
// there (its traffic included), the ending at once on this thread once it
// is gone or knows its failure.
TEST(LostDisplay, EndIfLostEndsOnlyAConnectionThatIsGone) {
    {
        Connection connection;
        Endings endings;
        LostDisplayWatch watch(connection.display(), endings.record(), 10min);
        ASSERT_EQ(write(connection.ends[1], "events", 6), 6);
        EXPECT_FALSE(watch.end_if_lost());
        for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
        EXPECT_TRUE(endings.all().empty());

        connection.compositor_goes();
        EXPECT_TRUE(watch.end_if_lost());
        ASSERT_EQ(endings.all().size(), 1u);
        EXPECT_EQ(endings.all()[0].thread, std::this_thread::get_id());
        // Once only, whoever else sees it.
        EXPECT_TRUE(watch.end_if_lost());
        for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
        EXPECT_EQ(endings.all().size(), 1u);
    }
    // Still open, but the connection knows it failed.
    Connection connection;
    Endings endings;
    LostDisplayWatch watch(connection.display("the connection failed (Broken pipe)"), endings.record(), 10min);
    EXPECT_TRUE(watch.end_if_lost());
    ASSERT_EQ(endings.all().size(), 1u);
    EXPECT_EQ(endings.all()[0].reason, "the connection failed (Broken pipe)");
}

}  // namespace
}  // namespace desktop::gtk
