/*
 * Holds the table that ties setting names to Endpoints members, fills an Endpoints from the build
 * settings, and lets one address be replaced by name. The setter checks the scheme, trims the end
 * and then searches the table, writing through the member pointer it finds.
 */
#include "net/endpoints.hpp"

#include "build_settings.hpp"

#include <fmt/format.h>

namespace net {

namespace {

struct Field {
    std::string_view name;
    std::string Endpoints::*member;
};

// A member without a row here cannot be replaced through set, which reports its name as unknown.
constexpr Field fields[] = {
    {"anthropic_auth", &Endpoints::anthropic_auth}, {"anthropic_api", &Endpoints::anthropic_api},
    {"openai_auth", &Endpoints::openai_auth},       {"openai_api", &Endpoints::openai_api},
    {"chatgpt", &Endpoints::chatgpt},               {"google_auth", &Endpoints::google_auth},
    {"google_token", &Endpoints::google_token},     {"google_api", &Endpoints::google_api},
    {"code_assist", &Endpoints::code_assist},       {"github_web", &Endpoints::github_web},
    {"github_api", &Endpoints::github_api},         {"cursor_web", &Endpoints::cursor_web},
    {"cursor_api", &Endpoints::cursor_api},         {"codex_resets", &Endpoints::codex_resets},
    {"telemetry", &Endpoints::telemetry},           {"updates", &Endpoints::updates},
};

}  // namespace

Endpoints Endpoints::from_build() {
    using namespace build_settings;
    // Values are matched by position, so this order must follow the member declarations; since the
    // members are all strings, a swapped pair would still compile.
    return Endpoints{host_anthropic_auth, host_anthropic_api, host_openai_auth, host_openai_api,
                     host_chatgpt,        host_google_auth,   host_google_token, host_google_api,
                     host_code_assist,    host_github_web,    host_github_api,   host_cursor_web,
                     host_cursor_api,     host_codex_resets,  host_telemetry,    host_updates};
}

Result<void> Endpoints::set(std::string_view name, std::string url) {
    // The scheme test is case-sensitive and comes before the name look-up, so a bad address under
    // an unknown name is reported as a bad address.
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return fail(fmt::format("The address for {} must start with http:// or https://.", name));
    while (url.ends_with('/')) url.pop_back();
    // The address has lost all its trailing slashes by now, so a path starting with "/" can be
    // appended without doubling it.
    for (const auto& field : fields) {
        if (field.name == name) {
            this->*field.member = std::move(url);
            return {};
        }
    }
    return fail(fmt::format("Unknown endpoint {}.", name));
}

}  // namespace net
