// The page-side interface in real WebKit views, under Xvfb: a test page
// calls everything the app's page relies on and reports what it saw through
// the interface itself.
#include "common/temp_dir.hpp"
#include "desktop/channel.hpp"
#include "desktop/gtk/gtk_app.hpp"
#include "gtk/app_process.hpp"
#include "gtk/process_tree.hpp"
#include "gtk/xvfb.hpp"
#include "sni/private_bus.hpp"

#include <gmock/gmock.h>
#include <gtk/gtk.h>
#include "shell/windows.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace gtk_test {
namespace {

// The inline script is there to be blocked: the policy sent with this page allows scripts from its
// own origin only, so /check.js runs and inlineRan stays unset.
constexpr const char* test_page = R"(<!doctype html>
<html><head><meta charset="utf-8">
<script>window.inlineRan = true;</script>
<script src="/check.js"></script>
</head><body>bridge</body></html>)";

// Each step reports through the interface; the native side checks the reports.
constexpr const char* check_script = R"JS(
(async () => {
  const pelso = window.__PELSO_INTERNALS__;
  const report = (name, value) => pelso.invoke("report", { name, value });
  const settle = (done) => new Promise((resolve) => {
    const look = () => (done() ? resolve() : setTimeout(look, 10));
    look();
  });
  if (new URLSearchParams(location.search).get("surface") === "popover") {
    await report("popover label", pelso.window.label);
    await report("popover platform", await pelso.platform());
    await pelso.listen("test:measured", () => pelso.window.close());
    await pelso.window.setSize(440, 200);
    await report("popover sized", true);
    return;
  }
  await report("label", pelso.window.label);
  await report("platform", await pelso.platform());
  await report("inline script ran", window.inlineRan === true);
  await report("secure", window.isSecureContext);
  await report("echo", await pelso.invoke("echo", { a: [1, "\u00fc"] }));
  await pelso.invoke("fail").then(() => report("fail", "resolved"), (e) => report("fail", [typeof e, e]));
  await report("later", await pelso.invoke("later"));
  // Posted as text: the page's own JSON writer would give up long before this depth.
  const deep = "[".repeat(200000) + "]".repeat(200000);
  await window.webkit.messageHandlers.pelso.postMessage(`{"cmd":"echo","args":{"a":${deep}}}`).then(
    () => report("deep", "resolved"), (e) => report("deep", e instanceof Error ? e.message : String(e)));
  await pelso.invoke("plugin:window|maximize").catch((e) => report("refused", e));
  await pelso.invoke("plugin:window|set_size", { width: "wide" }).catch((e) => report("bad arguments", e));

  const seen = [];
  const stop = await pelso.listen("test:event", (event) => seen.push(event.payload));
  await pelso.invoke("emit", { event: "test:event", payload: { n: 1 } });
  await settle(() => seen.length === 1);
  await stop();
  await pelso.invoke("emit", { event: "test:event", payload: { n: 2 } });
  const sentinel = [];
  await pelso.listen("test:sentinel", (event) => sentinel.push(event.payload));
  await pelso.invoke("emit", { event: "test:sentinel", payload: true });
  await settle(() => sentinel.length === 1);
  await report("events", seen);

  const own = [];
  await pelso.listen("test:page", (event) => own.push(event.payload));
  await pelso.invoke("plugin:event|emit", { event: "test:page", payload: 5 });
  await settle(() => own.length === 1);
  await report("page emit", own);
  await pelso.window.setTheme("dark");

  const messages = [];
  const channel = new pelso.Channel((message) => messages.push(message));
  await pelso.invoke("channel", { onEvent: channel });
  await settle(() => messages.length === 2);
  await report("channel", messages);

  await report("missing asset", (await fetch("/missing.js")).status);
  await report("asset", await (await fetch("/data.txt")).text());
  await report("new window", window.open("https://example.com/") === null);
  location.href = "https://example.com/";
  await new Promise((resolve) => setTimeout(resolve, 300));
  await report("still at", location.href);
  await pelso.window.close();
  await pelso.invoke("done");
})().catch((error) => window.__PELSO_INTERNALS__.invoke("report", { name: "error", value: String(error) }));
)JS";

// Stands in for the app's bundled files. An empty result is what the page sees as status 404,
// which the fetch of /missing.js checks.
std::optional<context::Served> serve(std::string_view path) {
    // The query is cut off so both windows share one page: "/index.html?surface=popover" becomes
    // "/index.html". Without a query, find gives npos and substr keeps the whole path. The script
    // reads the query itself to choose its branch.
    const auto key = path.substr(0, path.find('?'));
    if (key == "/" || key == "/index.html")
        return context::Served{test_page, "text/html", "default-src 'self' pelso:; script-src 'self'"};
    if (key == "/check.js") return context::Served{check_script, "text/javascript", std::nullopt};
    if (key == "/data.txt") return context::Served{"DATA", "text/plain", std::nullopt};
    return std::nullopt;
}

desktop::WindowSettings main_window() {
    desktop::WindowSettings s;
    s.label = "main";
    s.url = "index.html";
    s.title = "bridge main";
    s.width = 600;
    s.height = 400;
    return s;
}

desktop::WindowSettings popover_window() {
    // Starts from the app's real popover settings, so the address and label under test are those
    // the app uses; only the title and the visibility differ.
    desktop::WindowSettings s = shell::popover_window_settings();
    s.title = "bridge popover";
    s.visible = true;  // the page must run from the start
    return s;
}

// Finds a window by its exact title, or returns null. The title has to be unique among the
// process's windows, as the first match wins.
GtkWindow* toplevel_titled(const char* title) {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = toplevels; item != nullptr && found == nullptr; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        // g_strcmp0 accepts null, which an untitled window returns.
        if (g_strcmp0(gtk_window_get_title(window), title) == 0) found = window;
    }
    // Frees the list only. The windows in it belong to GTK, so the returned pointer is borrowed
    // and goes stale once the window is destroyed.
    g_list_free(toplevels);
    return found;
}

// What the window manager is told about the window's appearance.
std::string theme_variant(GtkWindow* window) {
    GdkAtom type = nullptr;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    std::string variant;
    // Reads the property back from the X server through GDK, so the check covers what was really
    // published and not a GTK setting. A window without the property gives an empty string.
    if (gdk_property_get(gtk_widget_get_window(GTK_WIDGET(window)), gdk_atom_intern("_GTK_THEME_VARIANT", FALSE),
                         gdk_atom_intern("UTF8_STRING", FALSE), 0, 64, FALSE, &type, &format, &length, &data) &&
        data != nullptr)
        variant.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    // GDK allocates the buffer for the caller; g_free also accepts the null left by a failed read.
    g_free(data);
    return variant;
}

// Once the app has gone, the web engine's helper processes still end on their
// own and may write the page's storage on the way: its folder is removed only
// after them.
struct WebHelpersEnded {
    // Has to be spelled out, because declaring the copy constructor, even as deleted, removes the
    // implicit default one.
    WebHelpersEnded() = default;
    WebHelpersEnded(const WebHelpersEnded&) = delete;
    WebHelpersEnded& operator=(const WebHelpersEnded&) = delete;
    ~WebHelpersEnded() {
        const bool ended = wait_until([] {
            const auto children = running_children(static_cast<int>(getpid()));
            // Other children, such as the X server and the bus, do not count. With no children at
            // all none_of is true and the wait ends at once.
            return std::none_of(children.begin(), children.end(),
                                [](const std::string& name) { return name.starts_with("WebKit"); });
        });
        EXPECT_TRUE(ended) << "the web engine's helpers still run";
    }
};

// Runs two windows in one GtkApp. The page script calls the interface and sends back what it saw
// as "report" commands, which fill a map; the expectations on it run after the main loop has
// ended. The app exits only when the main page has sent "done" and the popover has closed.
TEST(Bridge, GivesThePageEverythingItCalls) {
    // One display for the process: GTK cannot move to another once it is up.
    static Xvfb* xvfb = new Xvfb();
    ASSERT_FALSE(xvfb->display().empty()) << xvfb->failure();
    const sni_test::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << bus.failure();
    const testing_support::TempDir home;
    // Declared after the temporary folder and before the app, as locals are destroyed in reverse:
    // first the app goes, then this waits for the helpers, and only then is the folder removed.
    const WebHelpersEnded helpers_ended;
    // The environment must be complete before gtk_init_check, which connects to the display. The
    // data and cache folders point into the temporary home, so the run leaves the user's own
    // untouched.
    g_setenv("DISPLAY", xvfb->display().c_str(), TRUE);
    g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (home / "data").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

    // These are captured by reference in the command handler and the close handler, so they are
    // declared before the app and outlive it.
    std::map<std::string, json::Value> reports;
    std::vector<std::string> closed;
    std::vector<std::thread> threads;
    // Both pages have finished: the main page's last call has been answered.
    struct Finish {
        desktop::gtk::GtkApp* app = nullptr;
        bool main_done = false;
        bool popover_closed = false;
        int popover_height = 0;
        // The two conditions can come true in either order, so both places that set one call this,
        // and the later of them ends the loop.
        void maybe_exit() const {
            if (main_done && popover_closed) app->exit(0);
        }
    } finish;

    desktop::gtk::GtkAppOptions options;
    options.application_id = "com.pelso.quota.bridge-test";
    options.page.serve = serve;
    // Answers the page's commands. Each path calls respond once, either before returning or, for
    // "later", from another thread; the page's promise stays pending until then.
    options.commands = [&](desktop::App& app, const std::string& name, json::Value args,
                           std::function<void(Result<json::Ordered>)> respond) {
        if (name == "report") {
            // The value is stored under the name the page gave, so a second report with the same
            // name would replace the first.
            reports[args.value("name", "")] = args["value"];
            if (args["name"] == "popover sized") {
                // The window takes the size once GTK has laid it out again:
                // looked at until it has (the guard below ends a hang).
                g_timeout_add(20, [](gpointer self) -> gboolean {
                    // The callback must be a plain function pointer and cannot capture, so the
                    // shared state comes in through the user data. That state lives on the test's
                    // stack, which outlasts the main loop.
                    auto& state = *static_cast<Finish*>(self);
                    gtk_window_get_size(toplevel_titled("bridge popover"), nullptr, &state.popover_height);
                    // 200 is the height the popover page asked for with setSize(440, 200). Until
                    // GTK reports it the timer looks again every 20 ms, and the last height seen
                    // is kept for the failure message.
                    if (state.popover_height != 200) return G_SOURCE_CONTINUE;
                    // The popover page closes itself on this event. It began listening before it
                    // asked for the size, so the event cannot come too early, and the window is
                    // still there while it is being measured.
                    state.app->emit("test:measured", nullptr);
                    return G_SOURCE_REMOVE;
                }, &finish);
            }
            return respond(json::Ordered(nullptr));
        }
        if (name == "echo") return respond(json::Ordered(args));
        // The page must get the error as a plain string, not an Error object, which is why its
        // report includes typeof.
        if (name == "fail") return respond(fail("It failed."));
        if (name == "later") {
            // Task commands answer from their own thread.
            threads.emplace_back([respond] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                respond(json::Ordered("from a task"));
            });
            return;
        }
        if (name == "emit") {
            app.emit(args["event"].get<std::string>(), json::Ordered(args["payload"]));
            return respond(json::Ordered(nullptr));
        }
        if (name == "channel") {
            // The page passes a Channel object as an argument; what arrives here is a value from
            // which the channel's id can be read.
            const auto id = desktop::channel_id(args["onEvent"]);
            if (!id) return respond(fail("no channel"));
            // Both messages are posted before the call is answered, and the page waits for two, so
            // the later check covers their order as well as their content.
            desktop::post_to_channel(app, *id, {{"event", "Started"}});
            desktop::post_to_channel(app, *id, {{"event", "Finished"}});
            return respond(json::Ordered(nullptr));
        }
        if (name == "done") {
            // Answers before the exit is considered, so the page's last call is not left hanging.
            respond(json::Ordered(nullptr));
            finish.main_done = true;
            finish.maybe_exit();
            return;
        }
        // The page's plugin:window|maximize call is expected to fail with a different text than
        // this one, which shows that it is refused before it gets here.
        respond(fail("Command " + name + " not found"));
    };

    desktop::gtk::GtkApp app(std::move(options));
    // Set only now because the options, with a handler that refers to finish, had to exist before
    // the app could be built.
    finish.app = &app;
    // "main" stays, as the app keeps it; the popover closes for good.
    app.on_close_requested([&](desktop::Window& window) {
        closed.push_back(window.label());
        // Returning true keeps the window and returning false lets it be destroyed; the lookups by
        // label at the end check both outcomes.
        if (window.label() == "main") return true;
        finish.popover_closed = true;
        finish.maybe_exit();
        return false;
    });
    const int status = app.run([&] {
        ASSERT_TRUE(app.build_window(main_window()).has_value());
        ASSERT_TRUE(app.build_window(popover_window()).has_value());
        // The label "main" is already taken, so a second window with it has to be refused.
        EXPECT_FALSE(app.build_window(main_window()).has_value()) << "one window per label";
        // A guard against a page that never finishes, not a measure of speed.
        g_timeout_add_seconds(90, [](gpointer app_) -> gboolean {
            // Status 2 sets a timeout apart from the normal exit with 0, and the status check
            // below then prints what was gathered so far.
            static_cast<desktop::gtk::GtkApp*>(app_)->exit(2);
            return G_SOURCE_REMOVE;
        }, &app);
    });
    // Joined before the first assertion that can return from the test: destroying a std::thread
    // that is still joinable terminates the process.
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(status, 0) << "the page did not finish; error: " << reports["error"]
                         << "; the popover's height " << finish.popover_height;

    // A report that never came reads as null through operator[], so it fails its comparison
    // instead of being skipped.
    EXPECT_EQ(reports["label"], "main");
    EXPECT_EQ(reports["popover label"], "popover");
    // Xvfb has no compositor; only the main window has the window manager's title bar.
    EXPECT_EQ(reports["platform"], json::Value::parse(R"({"os":"linux","composited":false,"systemTitleBar":true,"nativeMaterial":false})"));
    EXPECT_EQ(reports["popover platform"],
              json::Value::parse(R"({"os":"linux","composited":false,"systemTitleBar":false,"nativeMaterial":false})"));
    EXPECT_EQ(reports["inline script ran"], false) << "the page's policy header was not applied";
    EXPECT_EQ(reports["secure"], true);
    EXPECT_EQ(reports["echo"], json::Value::parse(R"({"a":[1,"ü"]})"));
    EXPECT_EQ(reports["fail"], json::Value::parse(R"(["string","It failed."])"));
    EXPECT_EQ(reports["later"], "from a task");
    // The page posted 200,000 nested arrays as raw text. The refusal reaches it as a rejected
    // promise, and the calls that follow show the bridge still works.
    EXPECT_EQ(reports["deep"], "The page sent a call that is not JSON: it nests too deeply (more than 256 levels)");
    EXPECT_EQ(reports["refused"], "The command plugin:window|maximize is not allowed in the window main.");
    EXPECT_EQ(reports["bad arguments"], "The argument width of plugin:window|set_size must be a number of pixels.");
    // The second event was sent after the listener had stopped. The page then waited for a
    // sentinel event sent later still, so a stray second event would already have been recorded
    // here.
    EXPECT_EQ(reports["events"], json::Value::parse(R"([{"n":1}])")) << "an ended listener still got an event";
    EXPECT_EQ(reports["channel"], json::Value::parse(R"([{"event":"Started"},{"event":"Finished"}])"));
    EXPECT_EQ(reports["missing asset"], 404);
    EXPECT_EQ(reports["asset"], "DATA");
    EXPECT_EQ(reports["new window"], true);
    // The page tried to leave for another site and waited 300 ms before it reported its address,
    // so the blocked navigation had time to show.
    EXPECT_EQ(reports["still at"], "pelso://app/index.html");
    EXPECT_EQ(reports["page emit"], json::Value::parse("[5]"));
    EXPECT_EQ(theme_variant(toplevel_titled("bridge main")), "dark");
    EXPECT_EQ(finish.popover_height, 200);
    // The windows close independently, so the order is left open, but each must ask exactly once.
    EXPECT_THAT(closed, ::testing::UnorderedElementsAre("main", "popover"));
    EXPECT_TRUE(app.window("main"));
    EXPECT_FALSE(app.window("popover")) << "a closed window is gone";
    EXPECT_FALSE(toplevel_titled("bridge popover"));
    // Uses count because operator[] would add the key. The message's own lookup is evaluated only
    // when the check fails, as is the one in the status check above.
    EXPECT_EQ(reports.count("error"), 0u) << reports["error"];
}

}  // namespace
}  // namespace gtk_test
