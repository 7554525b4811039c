#pragma once

#include "build_settings.hpp"
#include "db/database.hpp"
#include "json/json.hpp"
#include "net/http_client.hpp"
#include "runtime/runtime.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace telemetry {

// Where events go on the analytics ingestion host.
inline constexpr std::string_view capture_path = "/i/v0/e/";

// The anonymous usage-event sender. Cheap to copy: copies share the HTTP
// client and the runtime, and each event opens its own database connections.
class Telemetry {
public:
    // `capture_base` is the ingestion host's base URL; an empty `project_key`
    // (a build without one) sends no events at all.
    Telemetry(db::Database database, std::string version, net::HttpClient client, std::string capture_base,
              runtime::Runtime runtime, std::string project_key = build_settings::telemetry_key);

    // The event document, or none when no event is to be sent (no key,
    // telemetry off, settings or identifier unreadable). Every object in it
    // has its members in alphabetical order.
    std::optional<json::Ordered> payload(std::string_view event, const json::Value& properties) const;

    // Builds the payload here and posts it on a detached task; returns at once.
    void capture(std::string_view event, const json::Value& properties) const;

    // POSTs the document and drops the answer, whatever it is.
    void post(const json::Ordered& document) const;

    // Posts from a thread of its own and waits for it (bounded by the client's
    // time limit); for the crash report, which must leave before the process ends.
    void capture_blocking(const json::Ordered& document) const;

private:
    db::Database database_;
    std::string version_;
    net::HttpClient client_;
    std::string capture_url_;
    runtime::Runtime runtime_;
    std::string project_key_;
};

}  // namespace telemetry
