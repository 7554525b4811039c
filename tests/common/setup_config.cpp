/*
 * Turns a test driver's JSON config into changes to the app's setup options. read_config_object
 * parses the file and accepts nothing but an object; read_setup_member takes one member at a time
 * and picks a reader by its key. The readers check a value's JSON type before converting it and
 * report a mismatch as a failed Result. Settings are applied as they are read, so a failure
 * partway through "endpoints" or "signIn" leaves the earlier ones in place.
 */
#include "common/setup_config.hpp"

#include "common/instant_pacer.hpp"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <memory>

namespace testing_support {

namespace {

Result<std::string> text_of(const std::string& key, const json::Value& value) {
    if (!value.is_string()) return fail("config member \"" + key + "\" must be a string");
    return value.get<std::string>();
}

Result<void> read_endpoints(const json::Value& value, app::SetupOptions& setup) {
    if (!value.is_object()) return fail("config member \"endpoints\" must be an object");
    for (const auto& [name, url] : value.items()) {
        if (!url.is_string()) return fail("endpoint " + name + " must be a string");
        // The options judge the name and address themselves; their error is passed on unchanged
        // and ends the reading.
        if (auto set = setup.endpoints.set(name, url.get<std::string>()); !set) return fail(set.error());
    }
    return {};
}

Result<void> read_sign_in(const json::Value& value, app::SetupOptions& setup) {
    // {"instantPolls": true} lets polls and onboarding checks run without
    // sleeping; "browserWaitMs" shortens the wait for the browser.
    if (!value.is_object()) return fail("config member \"signIn\" must be an object");
    // A known name with a value of the wrong type ends in the same error as an unknown name: a
    // browserWaitMs of -5 is not unsigned, so it is refused.
    for (const auto& [name, setting] : value.items()) {
        if (name == "instantPolls" && setting.is_boolean()) {
            // False leaves the pacer as it was; it does not put another one back.
            if (setting.get<bool>()) setup.login_waits.pacer = std::make_shared<InstantPacer>();
        } else if (name == "browserWaitMs" && setting.is_number_unsigned()) {
            setup.login_waits.browser_wait = std::chrono::milliseconds(setting.get<std::uint32_t>());
        } else {
            return fail("config member \"signIn\" takes instantPolls (a boolean) and browserWaitMs (a number)");
        }
    }
    return {};
}

// Assigns `into` only after the type check, so a refused value leaves the old text there.
Result<void> read_text(const std::string& key, const json::Value& value, std::string& into) {
    auto text = text_of(key, value);
    if (!text) return fail(text.error());
    into = std::move(*text);
    return {};
}

}  // namespace

Result<json::Value> read_config_object(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return fail("cannot read the config file " + path);
    std::stringstream bytes;
    bytes << file.rdbuf();
    auto parsed = json::parse_strict(bytes.str(), json::Depth::Any);
    if (!parsed) return fail("config: " + parsed.error());
    if (!parsed->is_object()) return fail("config must be a JSON object");
    return std::move(*parsed);
}

// Has three outcomes: an empty optional for a key not handled here, a successful Result for a
// value applied, and a failed Result for a known key with a bad value. Callers must test the
// optional before the Result inside it.
std::optional<Result<void>> read_setup_member(const std::string& key, const json::Value& value,
                                              app::SetupOptions& setup) {
    if (key == "endpoints") return read_endpoints(value, setup);
    if (key == "telemetryKey") return read_text(key, value, setup.telemetry_key);
    if (key == "version") return read_text(key, value, setup.version);
    if (key == "updatePublicKey") return read_text(key, value, setup.update_public_key);
    if (key == "updateExecutable") {
        auto text = text_of(key, value);
        if (!text) return fail(text.error());
        setup.update_executable = *text;
        // Spelled out because a bare {} would make an empty optional, which means an unknown key.
        return Result<void>{};
    }
    if (key == "signIn") return read_sign_in(value, setup);
    if (key == "loops") {
        if (!value.is_boolean()) return fail("config member \"loops\" must be a boolean");
        setup.start_loops = value.get<bool>();
        return Result<void>{};
    }
    return std::nullopt;
}

}  // namespace testing_support
