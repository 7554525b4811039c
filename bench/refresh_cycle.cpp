// Publishing the dashboard state, and one refresh pass over ten connections
// against a loopback provider, as the app does every 300 s.
#include "app/publish.hpp"
#include "app/refresh.hpp"
#include "app/setup.hpp"
#include "common/fake_server.hpp"
#include "common/temp_dir.hpp"
#include "credentials/files.hpp"
#include "desktop/headless/headless_app.hpp"
#include "oauth/connection_for.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace {

// Times two steps of the app core: publishing its state, and a forced refresh of ten connections
// whose provider is a loopback server with one fixed answer. Each benchmark function builds its
// own Bench, which starts the server, runs the app's setup on a headless desktop and stores the
// connections with their credentials. The server's address must be in the options before setup
// runs, and the core can be fetched only after setup has succeeded.
constexpr int connection_count = 10;

// The core on the in-memory desktop with ten Copilot connections; every event
// and platform action is written out as the harness would, then dropped.
struct Bench {
    // Members are built in this order and destroyed in reverse: desktop takes its data folder from
    // dir, so dir must come before it and outlives it.
    testing_support::FakeServer server;
    testing_support::TempDir dir;
    desktop::headless::HeadlessApp desktop{{.data_dir = dir / "data"},
                                           [](const json::Ordered& line) { benchmark::DoNotOptimize(json::write_compact(line)); }};
    std::shared_ptr<app::Core> core;

    Bench() {
        server.on("GET", "/copilot_internal/user",
                  testing_support::FakeResponse{
                      .body = R"({"quota_snapshots":{"premium_interactions":{"entitlement":300,"remaining":120},)"
                              R"("chat":{"unlimited":true},"completions":{"entitlement":2000,"remaining":1500}},)"
                              R"("quota_reset_date_utc":"2025-02-01T00:00:00Z","copilot_plan":"pro"})"});
        app::SetupOptions options;
        options.start_loops = false;
        options.install_crash_report = false;
        options.telemetry_key.clear();
        options.endpoints.github_api = server.base_url();
        if (auto ready = app::run_setup(desktop, options); !ready) throw std::runtime_error(ready.error().text);
        core = desktop.state<app::Core>();
        for (int i = 0; i < connection_count; ++i) {
            credentials::Credentials creds;
            creds.access_token = support::SecretText(fmt::format("token-{}", i));
            // The number in the account name sets the ten connections apart; with equal accounts
            // they could not count as ten.
            oauth::LoginOutcome outcome{creds, fmt::format("account-{}", i), {}};
            const auto connection = oauth::connection_for(model::Provider::Copilot, outcome);
            // Credentials are filed under the connection's id, and are saved only once the
            // connection itself has been stored.
            if (!core->database.upsert_connections({connection}) || !credentials::save(core->data_dir, connection.id, creds))
                throw std::runtime_error("fixture failed");
        }
    }
    // Runs before any member is destroyed, so the runtime is shut down while the server, the
    // folder and the desktop still exist.
    ~Bench() { core->runtime.shutdown(std::chrono::seconds(5)); }
};

void BM_PublishState(benchmark::State& state) {
    Bench bench;
    // One untimed pass first, so that publishing has readings to work on.
    if (!app::refresh_all_internal(bench.desktop, *bench.core, true)) state.SkipWithError("refresh failed");
    for (auto _ : state) {
        auto published = app::publish_state(bench.desktop, *bench.core);
        if (!published) state.SkipWithError(published.error().c_str());
        benchmark::DoNotOptimize(published);
    }
}
BENCHMARK(BM_PublishState)->Unit(benchmark::kMicrosecond);

void BM_RefreshPassOfTenConnections(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count;
    // each call gets a fresh fixture, built outside the timed loop.
    Bench bench;
    for (auto _ : state) {
        auto published = app::refresh_all_internal(bench.desktop, *bench.core, true);
        if (!published) state.SkipWithError(published.error().c_str());
        benchmark::DoNotOptimize(published);
    }
}
BENCHMARK(BM_RefreshPassOfTenConnections)->Unit(benchmark::kMillisecond);

}  // namespace
