// pelso-quota-loopback: the real app, built for tests only, whose clients talk
// to the loopback fakes a config file names (PELSO_LOOPBACK_CONFIG). The app
// people run has no such switch.
#include "app/entry.hpp"
#include "common/setup_config.hpp"
#include "desktop/gtk/make_desktop.hpp"
#include "support/file_mask.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Nothing but this machine's loopback: a config can never send the test app out.
Result<void> check_loopback(const json::Value& endpoints) {
    if (!endpoints.is_object()) return fail("config member \"endpoints\" must be an object");
    for (const auto& [name, url] : endpoints.items())
        if (!url.is_string() || !url.get<std::string>().starts_with("http://127.0.0.1:"))
            return fail("endpoint " + name + " must be an http://127.0.0.1: address");
    return {};
}

Result<app::SetupOptions> read_config(const char* path) {
    app::SetupOptions setup;
    setup.telemetry_key.clear();  // tests opt in with telemetryKey
    auto parsed = testing_support::read_config_object(path);
    if (!parsed) return fail(parsed.error());
    for (const auto& [key, value] : parsed->items()) {
        if (key == "endpoints")
            if (auto loopback = check_loopback(value); !loopback) return fail(loopback.error());
        auto read = testing_support::read_setup_member(key, value, setup);
        if (!read) return fail("unknown config member \"" + key + "\"");
        if (!*read) return fail(read->error());
    }
    return setup;
}

}  // namespace

int main(int argc, char** argv) {
    support::keep_created_files_private();  // as the app people run does
    const char* path = std::getenv("PELSO_LOOPBACK_CONFIG");
    if (path == nullptr) {
        std::fputs("pelso-quota-loopback needs PELSO_LOOPBACK_CONFIG, the path of its config file\n", stderr);
        return 2;
    }
    auto setup = read_config(path);
    if (!setup) {
        std::fprintf(stderr, "pelso-quota-loopback: %s\n", setup.error().c_str());
        return 2;
    }
    auto desktop = desktop::gtk::make_desktop(argc, argv);
    if (!desktop) {
        std::fputs(desktop.error().c_str(), stderr);
        return 1;
    }
    return app::run(**desktop, *setup);
}
