// pelso-bench-desktop-session [memory] [idle]: what the page costs while the
// app idles, each run in a desktop of its own (X server, session bus, tray
// host) so that no two share memory pages while one is measured.
//   memory  the real app showing the dashboard of two accounts against the
//           same app with only the loading-state page embedded
//           (web/loading_page): proportional, unique and resident sizes
//   idle    the dashboard against bare WebKitGTK showing a static page in a
//           window of the same size: how often the processes wake
// The figures depend on the machine and on what else runs on it (the
// proportional size shares library pages with every other WebKit process
// running then), so they are printed, never judged.
#include "gtk/app_pages.hpp"
#include "gtk/app_process.hpp"
#include "gtk/page_inspector.hpp"
#include "gtk/process_memory.hpp"
#include "gtk/process_tree.hpp"
#include "gtk/seeded_accounts.hpp"
#include "gtk/test_desktop.hpp"
#include "support/result.hpp"

#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace gtk_test;

const std::string ready = std::string(ready_marker) + " === '1'";
constexpr const char* two_cards = "document.querySelectorAll('article [role=meter]').length === 4";

struct Figures {
    long pss_kb = 0;
    long uss_kb = 0;
    long rss_kb = 0;
    long painted_ms = 0;
    long shown_ms = 0;
    long wakeups = 0;    // over the quiet spell
    std::string wakers;  // the threads that woke most, "WebKitWebProces/HeapHelper 14, ..."
    // Proportional size by process, so a growth can be placed ("WebKitWebProces 129.9 MB, ...").
    std::string by_process;
};

double megabytes(long kb) { return static_cast<double>(kb) / 1024.0; }

long milliseconds_since(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// What one run starts and waits for.
struct Run {
    const char* executable;
    std::string title;                  // of the window that must paint
    std::optional<std::string> shown;   // true in the main page once it is up; none for a page of no bridge
    bool count_wakeups = false;
};

// The engine's start-up work (collections, sweeping, handing memory back,
// timers of its own) goes on after a page is up. Memory has settled within
// 45 s; the last of the start-up timers fire for up to 90 s. The spell covers
// two periods of the engine's 30 s memory check and one of the app's own
// once-a-minute tick.
constexpr auto memory_settling = 45s;
constexpr auto idle_settling = 90s;
constexpr auto quiet_spell = 60s;

// Two accounts as sign-ins and a refresh each would have left them, Codex's with a reset credit.
Result<void> seed_two_accounts(const std::filesystem::path& app_data) {
    auto codex = codex_account("codex-seeded", "grace@example.com");
    codex.reading.reset_credits = std::vector<model::ResetCredit>{{"credit-1", "Rate limit reset", std::nullopt, std::nullopt}};
    return seed_accounts(app_data, {claude_account("claude-seeded", "ada@example.com"), codex});
}

// One run up to idle: the window painted, both pages loaded and `shown` true in the main page.
Result<Figures> measure(const Run& run) {
    TestDesktop desktop;
    if (!desktop.failure().empty()) return fail(desktop.failure());
    if (auto seeded = seed_two_accounts(desktop.home() / "data" / "com.pelso.quota"); !seeded) return fail(seeded.error());

    const auto start = Clock::now();
    AppProcess app(run.executable, desktop.environment(), desktop.home() / "app.stderr");
    if (!app.started()) return fail(app.failure());
    std::optional<unsigned long> main;
    if (!wait_until([&] {
            main = desktop.x().find(run.title);
            return main && desktop.x().viewable(*main) && desktop.x().painted(*main);
        }))
        return fail("the main window did not paint: " + app.stderr_text());
    Figures figures{.painted_ms = milliseconds_since(start)};

    const PageInspector inspector(desktop.inspector_port());
    const auto shows = [&](const char* page, const std::string& expression) {
        return wait_until([&] {
            const auto value = inspector.evaluate(page, "String(" + expression + ")");
            return value && *value == "true";
        });
    };
    if (run.shown && (!shows(main_page, *run.shown) || !shows(popover_page, ready)))
        return fail("the pages did not come up: " + app.stderr_text());
    figures.shown_ms = milliseconds_since(start);

    // Idle: the start-up refreshes have failed (no provider is reachable); the
    // dashboard animates nothing, the loading-state page only its loader.
    wait_until([] { return false; }, memory_settling);
    for (const auto& process : memory_of_tree(app.pid())) {
        figures.pss_kb += process.pss_kb;
        figures.uss_kb += process.uss_kb;
        figures.rss_kb += process.rss_kb;
        char share[96];
        std::snprintf(share, sizeof share, "%s%s %.1f MB", figures.by_process.empty() ? "" : ", ",
                      process.name.c_str(), megabytes(process.pss_kb));
        figures.by_process += share;
    }
    if (run.count_wakeups) {
        wait_until([] { return false; }, idle_settling - memory_settling);
        const auto before = voluntary_switches_of_tree(app.pid());
        wait_until([] { return false; }, quiet_spell);
        for (const auto& thread : switches_between(before, voluntary_switches_of_tree(app.pid()))) {
            figures.wakeups += thread.count;
            if (figures.wakers.size() < 160)
                figures.wakers += (figures.wakers.empty() ? "" : ", ") + thread.name + " " + std::to_string(thread.count);
        }
    }
    return figures;
}

// Three rounds in turns, so a slow spell of the machine does not fall on one side only.
bool memory() {
    constexpr int rounds = 3;
    Figures loading_total;
    Figures dashboard_total;
    for (int round = 1; round <= rounds; ++round) {
        const auto loading = measure({PELSO_QUOTA_LOADING_PAGE_EXE, main_title, ready});
        if (!loading) return std::fprintf(stderr, "loading-state page: %s\n", loading.error().c_str()), false;
        const auto dashboard = measure({PELSO_QUOTA_EXE, main_title, two_cards});
        if (!dashboard) return std::fprintf(stderr, "dashboard: %s\n", dashboard.error().c_str()), false;
        for (const auto& [name, run] : {std::pair{"loading-state page", *loading}, std::pair{"dashboard", *dashboard}}) {
            std::printf("[ memory ] round %d, %s: PSS %.1f MB, USS %.1f MB, RSS %.1f MB; first paint %ld ms, "
                        "shown %ld ms\n[ memory ]   PSS by process: %s\n",
                        round, name, megabytes(run.pss_kb), megabytes(run.uss_kb), megabytes(run.rss_kb),
                        run.painted_ms, run.shown_ms, run.by_process.c_str());
        }
        for (auto [total, run] : {std::pair{&loading_total, *loading}, std::pair{&dashboard_total, *dashboard}}) {
            total->pss_kb += run.pss_kb;
            total->uss_kb += run.uss_kb;
            total->rss_kb += run.rss_kb;
            total->painted_ms += run.painted_ms;
            total->shown_ms += run.shown_ms;
        }
        std::fflush(stdout);
    }
    const auto report = [&](const char* what, long Figures::*field) {
        std::printf("[ memory ] mean %s: loading-state page %.1f MB, dashboard %.1f MB, ratio %.3f\n", what,
                    megabytes(loading_total.*field) / rounds, megabytes(dashboard_total.*field) / rounds,
                    static_cast<double>(dashboard_total.*field) / static_cast<double>(loading_total.*field));
    };
    report("PSS", &Figures::pss_kb);
    report("USS", &Figures::uss_kb);
    report("RSS", &Figures::rss_kb);
    std::printf("[ start-up ] mean first paint: loading-state page %ld ms, dashboard %ld ms; shown %ld ms, %ld ms\n",
                loading_total.painted_ms / rounds, dashboard_total.painted_ms / rounds,
                loading_total.shown_ms / rounds, dashboard_total.shown_ms / rounds);
    std::fflush(stdout);
    return true;
}

// Voluntary context switches of all the processes over the quiet spell, with
// the dashboard shown and nothing changing.
bool idle() {
    const auto bare = measure({PELSO_BARE_WEBKIT_EXE, "Bare WebKitGTK", std::nullopt, true});
    if (!bare) return std::fprintf(stderr, "bare WebKitGTK: %s\n", bare.error().c_str()), false;
    const auto dashboard = measure({PELSO_QUOTA_EXE, main_title, two_cards, true});
    if (!dashboard) return std::fprintf(stderr, "dashboard: %s\n", dashboard.error().c_str()), false;
    const double tens = static_cast<double>(quiet_spell.count()) / 10.0;
    std::printf("[ idle ] wake-ups in %lld s: bare WebKitGTK %ld, dashboard %ld (per 10 s: %.1f, %.1f)\n"
                "[ idle ]   bare WebKitGTK: %s\n[ idle ]   dashboard: %s\n",
                static_cast<long long>(quiet_spell.count()), bare->wakeups, dashboard->wakeups,
                static_cast<double>(bare->wakeups) / tens, static_cast<double>(dashboard->wakeups) / tens,
                bare->wakers.c_str(), dashboard->wakers.c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::set<std::string> asked(argv + 1, argv + argc);
    if (asked.empty()) asked = {"memory", "idle"};
    for (const auto& name : asked)
        if (name != "memory" && name != "idle") {
            std::fprintf(stderr, "usage: %s [memory] [idle]\n", argv[0]);
            return 2;
        }
    bool measured = true;
    if (asked.contains("memory")) measured = memory() && measured;
    if (asked.contains("idle")) measured = idle() && measured;
    return measured ? 0 : 1;
}
