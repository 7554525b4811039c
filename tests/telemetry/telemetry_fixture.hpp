/*
 * Gives the telemetry tests a fake capture server, a real database in a temporary folder and a
 * runtime for background sends. A test stores settings with put, creates a sender over these
 * shared parts, and then reads back what reached the server. received waits for a number of events
 * and leaves the runtime usable, whereas drain ends it and suits checks that nothing more arrives.
 */
#pragma once

#include "common/fake_server.hpp"
#include "common/temp_dir.hpp"
#include "db/database.hpp"
#include "json/json.hpp"
#include "net/http_client.hpp"
#include "runtime/runtime.hpp"
#include "telemetry/telemetry.hpp"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace telemetry_testing {

// The form of a real project key: a vendor prefix and 44 letters and digits.
inline const std::string test_key = "phc_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH";
inline const std::string test_version = "1.2.3";
inline const std::string events_path = "/i/v0/e/";

// The hardware name the kernel reports, such as x86_64, which the tests expect as "arch".
inline std::string machine() {
    utsname names{};
    if (::uname(&names) != 0) throw std::runtime_error("uname failed");
    return names.machine;
}

// Throws on failure because googletest's ASSERT macros work only in functions that return void.
inline db::Database open_database(const std::filesystem::path& path) {
    auto opened = db::Database::open(path);
    if (!opened) throw std::runtime_error("open failed: " + opened.error());
    return *opened;
}

inline net::HttpClient telemetry_client() {
    // Five seconds is less than the ten that drain allows, so a request that hangs gives up before
    // the wait does.
    auto client = net::HttpClient::create({.total_timeout = std::chrono::seconds(5)});
    if (!client) throw std::runtime_error("client failed: " + client.error());
    return *client;
}

// A capture server on loopback and a real database in a temporary folder.
class TelemetryTest : public ::testing::Test {
protected:
    testing_support::FakeServer server;
    testing_support::TempDir dir;
    // Must be declared after dir, whose path it uses. Members are destroyed in reverse order, so
    // the database goes before its folder.
    db::Database database = open_database(dir / "pelso-quota.sqlite3");
    runtime::Runtime runtime;

    TelemetryTest() { server.on("POST", events_path, testing_support::FakeResponse{}); }
    // Runs before any member is destroyed, so that background sends do not outlive the server or
    // database. A test that has drained already shuts the runtime down a second time here.
    ~TelemetryTest() override { drain(); }

    // Every call makes a new sender with its own HTTP client, but with the fixture's database,
    // server address and runtime. An empty key stands for a build without one.
    telemetry::Telemetry sender(std::string key = test_key) const {
        return telemetry::Telemetry(database, test_version, telemetry_client(), server.base_url(), runtime,
                                    std::move(key));
    }

    void put(const std::string& key, std::optional<std::string> value) const {
        auto stored = database.put_setting(key, value);
        if (!stored) throw std::runtime_error("put_setting failed: " + stored.error());
    }

    // Reads the setting from the database itself, past the sender. An absent setting gives no
    // value, while a failed read throws, so the two cannot be confused.
    std::optional<std::string> stored(const std::string& key) const {
        auto connection = database.connection();
        if (!connection) throw std::runtime_error(connection.error());
        auto value = db::Database::setting(*connection, key);
        if (!value) throw std::runtime_error(value.error());
        return *value;
    }

    // Waits for the detached sends started so far; afterwards the server has
    // seen every event it will see. The runtime takes no new tasks after this.
    void drain() const { runtime.shutdown(std::chrono::seconds(10)); }

    // Polls every 5 ms until at least count events have arrived, and returns false after ten
    // seconds. More events than asked for also satisfy it, so an exact number needs drain and a
    // count.
    bool received(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (server.count(events_path) < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Parses the bodies in the order in which the server lists them; with detached sends that need
    // not be the order of the calls.
    std::vector<json::Value> events() const {
        std::vector<json::Value> documents;
        for (const auto& request : server.requests(events_path)) {
            auto document = json::parse_strict(request.body, json::Depth::Any);
            if (!document) throw std::runtime_error("event body is not JSON: " + request.body);
            documents.push_back(std::move(*document));
        }
        return documents;
    }
};

}  // namespace telemetry_testing
