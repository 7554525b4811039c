#include "telemetry/telemetry.hpp"

#include "support/time.hpp"

#include <sys/utsname.h>

#include <system_error>
#include <thread>
#include <utility>

namespace telemetry {

namespace {

// The machine the process runs on, as the kernel names it ("x86_64", "aarch64").
std::string machine_architecture() {
    utsname names{};
    if (::uname(&names) != 0) return "unknown";
    return names.machine;
}

const std::string& architecture() {
    static const std::string machine = machine_architecture();
    return machine;
}

std::optional<std::string> stored_language(const db::Database& database) {
    auto connection = database.connection();
    if (!connection) return std::nullopt;
    auto language = db::Database::setting(*connection, "language");
    if (!language) return std::nullopt;
    return std::move(*language);
}

void post_to(const net::HttpClient& client, const std::string& url, const json::Ordered& document) {
    // Fire and forget: neither an answer nor a failure changes anything.
    (void)client.send(net::Request::post(url).json(document));
}

}  // namespace

Telemetry::Telemetry(db::Database database, std::string version, net::HttpClient client, std::string capture_base,
                     runtime::Runtime runtime, std::string project_key)
    : database_(std::move(database)),
      version_(std::move(version)),
      client_(std::move(client)),
      capture_url_(std::move(capture_base) + std::string(capture_path)),
      runtime_(std::move(runtime)),
      project_key_(std::move(project_key)) {}

std::optional<json::Ordered> Telemetry::payload(std::string_view event, const json::Value& properties) const {
    if (project_key_.empty()) return std::nullopt;
    auto settings = database_.settings();
    if (!settings || !settings->telemetry_enabled) return std::nullopt;
    auto distinct_id = database_.telemetry_id();
    if (!distinct_id) return std::nullopt;

    // json::Value keeps object members sorted, so the whole document is written in
    // alphabetical order, the caller's nested objects included.
    json::Value sent = properties.is_object() ? properties : json::Value::object();
    sent["$lib"] = "pelso-quota";
    sent["$app_version"] = version_;
    sent["$os"] = "Linux";
    sent["arch"] = architecture();
    if (auto language = stored_language(database_)) sent["$locale"] = std::move(*language);
    sent["$process_person_profile"] = false;

    json::Value document = json::Value::object();
    document["api_key"] = project_key_;
    document["event"] = std::string(event);
    document["distinct_id"] = std::move(*distinct_id);
    document["timestamp"] = support::rfc3339_now();
    document["properties"] = std::move(sent);
    return json::Ordered(document);
}

void Telemetry::capture(std::string_view event, const json::Value& properties) const {
    auto document = payload(event, properties);
    if (!document) return;
    auto spawned = runtime_.spawn([client = client_, url = capture_url_,
                                   document = std::move(*document)](const runtime::StopToken&) {
        post_to(client, url, document);
    });
    // A runtime that is shutting down drops the event, as a failed post would.
    (void)spawned;
}

void Telemetry::post(const json::Ordered& document) const { post_to(client_, capture_url_, document); }

void Telemetry::capture_blocking(const json::Ordered& document) const {
    try {
        std::thread sender([&] { post(document); });
        sender.join();
    } catch (const std::system_error&) {
        // No thread could be started: the report is not sent.
    }
}

}  // namespace telemetry
