// The dashboard state with about a year of stored readings: 10 connections with
// 100,000 snapshots each (one every 5 minutes), 3 windows per snapshot.
#include "db/dashboard_queries.hpp"
#include "db/database.hpp"
#include "db/snapshot_rows.hpp"
#include "support/time.hpp"
#include "support/uuid.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Times db::Database::dashboard_state on a large SQLite file, with the index
// quota_snapshots_latest present and then absent. Both benchmarks share one Fixture, built on
// first use: it fills a database in a temporary folder, measures the file, then drops and
// recreates the index. Each benchmark goes through measure, which puts the index into the state it
// needs before timing starts, so the result does not depend on which benchmark runs first. Setup
// failures surface as exceptions through must, while a failed read inside the timed loop is
// reported to the benchmark library.
constexpr int connection_count = 10;
constexpr int snapshots_per_connection = 100'000;

// Throws with what in front of the error text, such as "open: ..." for a database that did not
// open. For Result<void> the return is compiled out, as there is no value to move.
template <class T>
T must(Result<T> result, const char* what) {
    if (!result) throw std::runtime_error(fmt::format("{}: {}", what, result.error()));
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

class Fixture {
    std::filesystem::path folder_;  // first: the database lives in it

public:
    static Fixture& get() {
        static Fixture fixture;
        return fixture;
    }

    db::Database database;
    double build_seconds = 0;
    double file_megabytes = 0;

    // This body runs before the members are destroyed, so the folder is unlinked while database
    // still exists. Taking an error code keeps a failed removal from throwing out of the
    // destructor.
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Creates or drops the look-up index and shows the plan the look-up then gets.
    void set_latest_index(bool present) {
        // An empty latest_index_ equals neither true nor false, so the first call does the work
        // whatever it asks for; later calls do it only on a change.
        if (latest_index_ == present) return;
        latest_index_ = present;
        auto connection = must(database.connection(), "connection");
        const auto started = std::chrono::steady_clock::now();
        must(connection.execute(present ? db::dashboard_queries::latest_snapshot_index
                                        : "DROP INDEX IF EXISTS quota_snapshots_latest"),
             "index");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "%s quota_snapshots_latest: %.2f s\n", present ? "created" : "dropped", seconds);
        for (const auto query : {db::dashboard_queries::latest_snapshot, db::dashboard_queries::windows}) {
            std::fprintf(stderr, "EXPLAIN QUERY PLAN %s\n", std::string(query).c_str());
            // SQLite answers with the columns id, parent, an unused one and detail; text(3),
            // counted from 0, is the readable detail.
            auto plan = must(connection.prepare("EXPLAIN QUERY PLAN " + std::string(query)), "plan");
            while (must(plan.step(), "plan step")) std::fprintf(stderr, "  %s\n", plan.text(3).c_str());
        }
    }

private:
    Fixture() : folder_(make_folder()), database(must(db::Database::open(folder_ / "pelso-quota.sqlite3"), "open")) {
        const auto started = std::chrono::steady_clock::now();
        fill();
        build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        {
            auto connection = must(database.connection(), "connection");
            // Moves what is still in the write-ahead log into the main file, because file_size
            // below looks at the main file alone.
            must(connection.execute("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
        }
        file_megabytes = static_cast<double>(std::filesystem::file_size(database.path())) / 1e6;
        std::fprintf(stderr, "fixture: %.1f MB, built in %.1f s\n", file_megabytes, build_seconds);
        print_sizes();
        // What the first start after an upgrade pays to add the index to a year of readings.
        set_latest_index(false);
        // Leaves the index in place with latest_index_ true, so a first benchmark that wants it
        // finds nothing to do.
        set_latest_index(true);
    }

    std::optional<bool> latest_index_;

    // Space per table and index, where this SQLite offers the dbstat table.
    void print_sizes() {
        auto connection = must(database.connection(), "connection");
        auto sizes = connection.prepare("SELECT name, SUM(pgsize) FROM dbstat GROUP BY name ORDER BY 2 DESC");
        // Not passed through must: a SQLite without dbstat fails this prepare, which costs the
        // size listing but not the benchmark.
        if (!sizes) return;
        while (must(sizes->step(), "sizes"))
            std::fprintf(stderr, "  %-32s %8.1f MB\n", sizes->text(0).c_str(),
                         static_cast<double>(sizes->integer(1)) / 1e6);
    }

    static std::filesystem::path make_folder() {
        // mkdtemp writes the chosen name over the X characters in place, so it needs a writable
        // buffer, and pattern is the real path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "pelso-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        return pattern;
    }

    void fill() {
        std::vector<model::NewConnection> connections;
        for (int i = 0; i < connection_count; ++i) {
            // Ids shaped like the real ones (UUID version 5), which sets the size of the indexes.
            const auto provider = model::all_providers[i % 5];
            // The locator keeps ids apart where providers repeat: i = 0 and i = 5 share a provider
            // but hash user0 and user5.
            const auto locator = fmt::format("user{}@example.com", i);
            connections.push_back(
                {support::uuid_v5(support::uuid_url_namespace,
                                  fmt::format("com.pelso.quota/{}/{}", model::to_text(provider), locator)),
                 provider, fmt::format("Account {}", i), locator});
        }
        must(database.upsert_connections(connections), "upsert");

        const model::QuotaAmount amount{12.5, 500, "credits"};
        const auto start = std::chrono::sys_days{std::chrono::year{2025} / 1 / 1};
        auto connection = must(database.connection(), "connection");
        auto rows = must(db::SnapshotRows::prepare(connection), "prepare");
        for (const auto& c : connections) {
            // One transaction per connection spreads the cost of a commit over 100,000 snapshots;
            // committing each one would make the build far slower.
            auto transaction = must(db::Transaction::begin(connection), "begin");
            for (int n = 0; n < snapshots_per_connection; ++n) {
                // The last snapshot, n = 99,999, lies 499,995 minutes after the start, a little
                // over 347 days. Every connection begins at the same start, so their timestamps
                // coincide.
                const auto at = support::format_rfc3339(std::chrono::sys_seconds(start + std::chrono::minutes(5 * n)));
                const double used = n % 100;
                // Only the credits window can carry an amount, and only for even n, so both the
                // filled and the empty form are stored equally often.
                const std::vector<model::QuotaWindow> windows{
                    {"five_hour", "Session", used, at, false, std::nullopt, false},
                    {"seven_day", "Weekly", used, at, false, std::nullopt, false},
                    {"credits", "Credits", used, at, false, n % 2 == 0 ? std::optional(amount) : std::nullopt, false}};
                must(rows.add(c.id, at, "Claude subscription API", windows), "snapshot");
            }
            must(transaction.commit(), "commit");
        }
    }
};

void measure(benchmark::State& state, bool latest_index) {
    auto& fixture = Fixture::get();
    fixture.set_latest_index(latest_index);
    for (auto _ : state) {
        auto dashboard = fixture.database.dashboard_state();
        // A wrong count fails the run too, so a fast read of an incomplete state cannot pass as a
        // good time. A range-for loop must be left by hand after SkipWithError.
        if (!dashboard || dashboard->connections.size() != connection_count) {
            state.SkipWithError(dashboard ? "wrong connection count" : dashboard.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(dashboard);
    }
    state.counters["fixture_MB"] = fixture.file_megabytes;
    state.counters["fixture_build_s"] = fixture.build_seconds;
}

void BM_DashboardState_WithLatestIndex(benchmark::State& state) { measure(state, true); }
void BM_DashboardState_WithoutLatestIndex(benchmark::State& state) { measure(state, false); }

}  // namespace

BENCHMARK(BM_DashboardState_WithLatestIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardState_WithoutLatestIndex)->Unit(benchmark::kMillisecond);
