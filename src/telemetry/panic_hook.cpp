#include "telemetry/panic_hook.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

namespace telemetry {

namespace {

// Never destroyed: the program may terminate while static objects are torn down.
struct Hook {
    std::mutex mutex;
    std::optional<Telemetry> telemetry;
};

Hook& hook() {
    static Hook* const installed = new Hook;
    return *installed;
}

std::atomic<std::terminate_handler> previous_handler{nullptr};
std::atomic<bool> reporting{false};

std::optional<Telemetry> installed_telemetry() {
    std::lock_guard lock(hook().mutex);
    return hook().telemetry;
}

[[noreturn]] void on_terminate() {
    // A second terminate while the report is under way (from the reporting
    // itself or another thread) goes straight on.
    if (!reporting.exchange(true)) {
        if (auto telemetry = installed_telemetry()) report_panic(*telemetry, std::current_exception());
    }
    if (auto previous = previous_handler.load()) previous();
    std::abort();
}

json::Value exception_properties(const std::string& message) {
    json::Value mechanism = json::Value::object();
    mechanism["handled"] = false;
    mechanism["synthetic"] = false;
    json::Value entry = json::Value::object();
    entry["type"] = "panic";
    entry["value"] = message;
    entry["mechanism"] = std::move(mechanism);

    json::Value properties = json::Value::object();
    properties["$exception_list"] = json::Value::array();
    properties["$exception_list"].push_back(std::move(entry));
    // A C++ exception carries no record of where it was thrown.
    properties["$exception_source"] = nullptr;
    return properties;
}

}  // namespace

std::string panic_message(const std::exception_ptr& exception) {
    if (!exception) return "panic";
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        return error.what();
    } catch (const char* text) {
        return text ? text : "panic";
    } catch (const std::string& text) {
        return text;
    } catch (...) {
        // Any other thrown value has no text to report.
        return "panic";
    }
}

void report_panic(const Telemetry& telemetry, const std::exception_ptr& exception) noexcept {
    report_crash(telemetry, panic_message(exception));
}

void report_crash(const Telemetry& telemetry, const std::string& message) noexcept {
    if (auto document = telemetry.payload("$exception", exception_properties(message)))
        telemetry.capture_blocking(*document);
}

void install_panic_hook(Telemetry telemetry) {
    {
        std::lock_guard lock(hook().mutex);
        hook().telemetry = std::move(telemetry);
    }
    const std::terminate_handler previous = std::set_terminate(on_terminate);
    // Installed before: keep the handler that was there first.
    if (previous != on_terminate) previous_handler.store(previous);
}

}  // namespace telemetry
