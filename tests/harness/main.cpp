// pelso-harness: the app's core on the in-memory desktop, driven by JSON lines.
// stdin:  {"id": N, "cmd": "name", "args": {...}}
// stdout: {"ready": true}, {"id": N, "ok": R} / {"id": N, "err": "T"},
//         {"event": "quota:updated", "payload": S}, {"platform": "ACTION", ...}
//         (a failed setup: {"platform": "failure", ...}, then exit status 1)
#include "app/entry.hpp"
#include "app/setup.hpp"
#include "common/setup_config.hpp"
#include "desktop/headless/headless_app.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

// What the command line and the config file give together. An empty locale leaves LC_ALL as it was
// inherited.
struct Config {
    app::SetupOptions setup;
    desktop::headless::Options desktop;
    std::optional<std::string> locale;
};

std::mutex output_mutex;

// Called from the reader thread as well as from the app's callbacks. The text is built before the
// lock, then written and flushed under it, so lines never mix and a driver reading a pipe gets
// each one at once.
void print(const json::Ordered& line) {
    const std::string text = json::write_compact(line) + "\n";
    std::lock_guard lock(output_mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Leaves without running static destructors or flushing stdio, which is fine here because print
// has already flushed the line.
[[noreturn]] void die(const std::string& message) {
    json::Ordered line = json::Ordered::object();
    line["fatal"] = message;
    print(line);
    std::_Exit(2);
}

// Works on its own copy of the config, so a failure halfway leaves the caller's untouched.
Result<Config> read_config(const std::string& path, Config config) {
    auto parsed = testing_support::read_config_object(path);
    if (!parsed) return fail(parsed.error());
    for (const auto& [key, value] : parsed->items()) {
        // An empty result means the key is no setup member and the harness's own keys are tried
        // next; a result holding an error means the key is known but its value is bad.
        if (auto read = testing_support::read_setup_member(key, value, config.setup)) {
            if (!*read) return fail(read->error());
        } else if (key == "locale") {
            if (!value.is_string()) return fail("config member \"locale\" must be a string");
            config.locale = value.get<std::string>();
        } else if (key == "browser") {
            if (value != "ok" && value != "fail") return fail("config member \"browser\" must be \"ok\" or \"fail\"");
            config.desktop.browser_opens = value == "ok";
        } else if (key == "notifications") {
            using desktop::headless::NotificationMode;
            if (value == "granted") config.desktop.notifications = NotificationMode::Granted;
            else if (value == "denied") config.desktop.notifications = NotificationMode::Denied;
            else if (value == "prompt") config.desktop.notifications = NotificationMode::Prompt;
            else if (value == "timeout") config.desktop.notifications = NotificationMode::Timeout;
            else return fail("config member \"notifications\" must be granted, denied, prompt or timeout");
        } else {
            return fail("unknown config member \"" + key + "\"");
        }
    }
    return config;
}

Config parse_arguments(int argc, char** argv) {
    Config config;
    config.setup.telemetry_key.clear();  // tests opt in with telemetryKey
    std::optional<std::string> config_path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A flag given last has no value to take, so it falls through to the usage message instead
        // of reading past argv.
        if (arg == "--data-dir" && i + 1 < argc) config.desktop.data_dir = argv[++i];
        else if (arg == "--config" && i + 1 < argc) config_path = argv[++i];
        else die("usage: pelso-harness --data-dir DIR [--config FILE]");
    }
    if (config.desktop.data_dir.empty()) die("usage: pelso-harness --data-dir DIR [--config FILE]");
    // An installed update lands in the data folder, never over the harness itself.
    config.setup.update_executable = config.desktop.data_dir / "pelso-quota";
    if (config_path) {
        // The config filled so far is passed in, so the file's members are laid over the defaults
        // set above.
        auto read = read_config(*config_path, config);
        if (!read) die(read.error());
        config = std::move(*read);
    }
    return config;
}

// Counts commands received and answered, so end of input can wait for both to meet.
class Pending {
public:
    void add() {
        std::lock_guard lock(mutex_);
        ++open_;
    }
    void done() {
        std::lock_guard lock(mutex_);
        --open_;
        changed_.notify_all();
    }
    void wait_until_none() {
        // The wait checks the count under the lock before it sleeps, so it returns at once when
        // nothing is open.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    long open_ = 0;
};

json::Ordered answer(const json::Value& id, const Result<json::Ordered>& result) {
    json::Ordered line = json::Ordered::object();
    line["id"] = id;
    if (result) line["ok"] = *result;
    else line["err"] = result.error();
    return line;
}

// Body of the reader thread. At end of input it waits for the answer to every accepted command and
// only then asks the app to exit; the other order could lose late answers.
void read_commands(desktop::headless::HeadlessApp& app, Pending& pending) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        // Read as the page's calls are: shallow, and moved on rather than copied.
        auto call = json::parse_strict(line, json::Depth::Shallow);
        const bool has_id = call && call->is_object() && call->contains("id");
        // Taken out before the line is checked, so even a rejected command is answered under its
        // own id; a line without one is answered with a null id.
        json::Value id = has_id ? std::move((*call)["id"]) : json::Value(nullptr);
        if (!call || !call->is_object() || !call->contains("cmd") || !(*call)["cmd"].is_string()) {
            // Rejected lines are answered here and never counted in pending.
            print(answer(id, fail(call ? std::string("a command line needs \"cmd\"") : call.error())));
            continue;
        }
        // Counted before the call, so the count cannot drop below zero even if the callback runs
        // at once.
        pending.add();
        std::string name = (*call)["cmd"].get<std::string>();
        json::Value args = call->contains("args") ? std::move((*call)["args"]) : json::Value::object();
        // The callback holds pending by reference, which main keeps alive, and id by copy, since
        // this iteration's id is gone when a late answer comes. It prints before done(), so a
        // count of zero means every answer has been written.
        app.call(std::move(name), std::move(args), [&pending, id](Result<json::Ordered> result) {
            print(answer(id, result));
            pending.done();
        });
    }
    pending.wait_until_none();
    app.exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    Config config = parse_arguments(argc, argv);
    // Set before the app is built and the reader thread starts, because changing the environment
    // is not thread-safe.
    if (config.locale) ::setenv("LC_ALL", config.locale->c_str(), 1);

    desktop::headless::HeadlessApp app(config.desktop, print);

    Pending pending;
    std::thread reader;
    // The reader starts only after the ready line is printed, so no answer can come before it.
    const int status = app::run(app, config.setup, [&] {
        json::Ordered line = json::Ordered::object();
        line["ready"] = true;
        print(line);
        reader = std::thread(read_commands, std::ref(app), std::ref(pending));
    });

    // When the callback never ran, there is no thread, and joining would throw. Otherwise the join
    // keeps app and pending alive until the reader is done with them.
    if (reader.joinable()) reader.join();
    std::fflush(stdout);
    // Tasks still blocked in a request must not race the static destructors.
    std::_Exit(status);
}
