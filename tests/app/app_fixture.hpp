/*
 * Builds a running core for one test and gives the test its ways in and out. The constructor runs
 * the app's own setup, helpers seed connections straight into the database, and `call` sends a
 * command and blocks for the answer. Lines the desktop puts out arrive through one callback and
 * join a list under a mutex, which the readers of that list also take. Stored state is read from
 * the database instead, and telemetry from the requests the server received. Canned answers have
 * to be on `server` before the command that fetches them.
 */
#pragma once

// The core on the in-memory desktop, with every provider host pointed at one
// fake server; the test thread plays the main thread.

#include "app/commands.hpp"
#include "app/core.hpp"
#include "app/setup.hpp"
#include "common/fake_server.hpp"
#include "common/temp_dir.hpp"
#include "credentials/files.hpp"
#include "desktop/headless/headless_app.hpp"
#include "model/json_forms.hpp"
#include "oauth/connection_for.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace app_test {

// Starts from the build's endpoints and overwrites the listed fields through pointers. A field
// left out of the list keeps its built-in host, so a new endpoint must be added here too or tests
// would send its requests there.
inline net::Endpoints endpoints_at(const std::string& base) {
    net::Endpoints endpoints = net::Endpoints::from_build();
    for (std::string* url :
         {&endpoints.anthropic_auth, &endpoints.anthropic_api, &endpoints.openai_auth, &endpoints.chatgpt,
          &endpoints.google_auth, &endpoints.google_token, &endpoints.google_api, &endpoints.code_assist, &endpoints.github_web,
          &endpoints.github_api, &endpoints.cursor_web, &endpoints.cursor_api, &endpoints.telemetry,
          &endpoints.codex_resets, &endpoints.updates})
        *url = base;
    return endpoints;
}

class AppFixture {
public:
    // Gets the data folder before setup runs, to leave what an earlier run left.
    using Prepare = std::function<void(const std::filesystem::path& data_dir)>;

    explicit AppFixture(app::SetupOptions options = quiet_options(), const Prepare& prepare = {},
                        desktop::headless::NotificationMode notifications = desktop::headless::NotificationMode::Granted)
        : desktop_({.data_dir = dir_.path() / "data", .notifications = notifications},
                   [this](const json::Ordered& line) { record(line); }) {
        if (prepare) prepare(dir_.path() / "data");
        // Replaces whatever endpoints the caller's options carried, and has to come before setup,
        // which is handed the options.
        options.endpoints = endpoints_at(server.base_url());
        // A failed setup throws its text, so the test ends here rather than going on with a null
        // core.
        if (auto ready = app::run_setup(desktop_, options); !ready) throw std::runtime_error(ready.error().text);
        core = desktop_.state<app::Core>();
    }
    // Stops the runtime before any member is destroyed, since tasks may still be talking to the
    // server or recording lines. If the constructor throws, this does not run, so `core` is set
    // whenever it does.
    ~AppFixture() { core->runtime.shutdown(std::chrono::seconds(5)); }

    // Without the loops nothing is fetched or published on a timer, which lets tests expect exact
    // event counts. A test that looks at telemetry sets a key of its own on the result.
    static app::SetupOptions quiet_options() {
        app::SetupOptions options;
        options.start_loops = false;
        options.install_crash_report = false;
        options.telemetry_key.clear();
        return options;
    }

    // Sets the tokens alone; a caller that needs an expiry or an account id sets it on the result.
    static credentials::Credentials token(std::string access, std::optional<std::string> refresh = std::nullopt) {
        credentials::Credentials creds;
        creds.access_token = support::SecretText(std::move(access));
        if (refresh) creds.refresh_token = support::SecretText(std::move(*refresh));
        return creds;
    }

    // Stores a signed-in connection with its credentials file; returns its id.
    std::string add_connection(model::Provider provider, const std::string& account,
                               credentials::Credentials creds = token("access-1"),
                               std::optional<model::RemoteIdentity> identity = std::nullopt) {
        // The connection is derived from a finished login, so one is made up here. Without an
        // identity it carries a blank one, which is taken off again below so that the row is
        // stored with none.
        oauth::LoginOutcome outcome{std::move(creds), account, identity.value_or(model::RemoteIdentity{})};
        auto connection = oauth::connection_for(provider, outcome);
        if (!identity) connection.identity.reset();
        if (auto stored = core->database.upsert_connections({connection}); !stored)
            throw std::runtime_error(stored.error());
        // The credentials were moved into `outcome`, so they are saved from there, under the same
        // id as the row.
        if (auto saved = credentials::save(core->data_dir, connection.id, outcome.credentials); !saved)
            throw std::runtime_error(saved.error());
        return connection.id;
    }

    // A Codex connection whose tokens are due for renewal (Codex renews 30
    // minutes ahead) and whose stored reading offers the reset credit "c1".
    std::string add_codex_with_reset_credit() {
        auto due = token("stale", "r-1");
        due.account_id = "acct";
        // Five minutes ahead lies inside the 30-minute lead, so the token has not expired but
        // already counts as due. The cast gives nanoseconds whatever tick the platform's clock
        // has.
        due.expires_at = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()) +
                         std::chrono::minutes(5);
        const auto id = add_connection(model::Provider::Codex, "acct", std::move(due));
        // Written directly, without a fetch, so the server's request counts still start at zero.
        if (auto saved = core->database.save_reading(
                id, model::QuotaReading{"ChatGPT subscription API", {model::QuotaWindow{"primary", "Session", 90}},
                                        std::vector<model::ResetCredit>{{"c1", "Reset"}}, std::nullopt});
            !saved)
            throw std::runtime_error(saved.error());
        return id;
    }

    // Runs a command as the page would and waits for its answer.
    Result<json::Ordered> call(const std::string& name, const json::Value& args = json::Value::object(),
                               std::chrono::seconds limit = std::chrono::seconds(60)) {
        // Shared with the callback because an answer may come after the wait below has given up;
        // the callback then still has a live promise to set.
        auto answer = std::make_shared<std::promise<Result<json::Ordered>>>();
        auto future = answer->get_future();
        app::dispatch(desktop_, name, args, [answer](Result<json::Ordered> result) { answer->set_value(result); });
        // A late answer becomes an ordinary error result, so the test fails on it instead of
        // hanging.
        if (future.wait_for(limit) != std::future_status::ready) return fail("no answer in time");
        return future.get();
    }

    // The first telemetry event of that name the fake service received;
    // each is posted by a detached task, so it is waited for.
    std::optional<json::Value> sent_event(const std::string& name) const {
        // The received requests are scanned before the clock is checked, so even a late start gets
        // one full look; after that it tries again every 20 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            for (const auto& seen : server.requests("/i/v0/e/")) {
                auto body = json::Value::parse(seen.body);
                if (body["event"] == name) return body;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Reads the row afresh, so it shows what was written and not what a command answered. A failed
    // query and an unknown id both throw.
    model::ProviderConnection stored(const std::string& id) const {
        auto found = core->database.connection_by_id(id);
        if (!found || !*found) throw std::runtime_error("no such connection");
        return **found;
    }

    // Returns a copy, which the caller can walk without the lock while more lines come in.
    std::vector<json::Ordered> recorded() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::size_t events() const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& line : lines_) if (line.contains("event")) ++n;
        return n;
    }
    // The notifications the desktop showed: title and body.
    std::vector<std::pair<std::string, std::string>> notifications() const {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<std::string, std::string>> shown;
        for (const auto& line : lines_)
            if (line.value("platform", "") == "notify") shown.emplace_back(line["title"], line["body"]);
        return shown;
    }
    // The tray item as the last change left it.
    json::Ordered tray() const {
        std::lock_guard lock(mutex_);
        // Older tray lines stay in the list, so the search runs from the newest back. The result
        // is a JSON null if the tray was never set.
        for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
            if (it->value("platform", "") == "tray") return *it;
        return nullptr;
    }

    desktop::headless::HeadlessApp& desktop() { return desktop_; }

    testing_support::FakeServer server;
    std::shared_ptr<app::Core> core;

private:
    void record(const json::Ordered& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }

    // Must stay ahead of `desktop_`, whose initializer takes its data folder from this path; the
    // folder also outlives the desktop that way.
    testing_support::TempDir dir_;
    desktop::headless::HeadlessApp desktop_;
    mutable std::mutex mutex_;
    std::vector<json::Ordered> lines_;
};

}  // namespace app_test
