#include "oauth/copilot/device_code.hpp"

#include "build_settings.hpp"
#include "net/user_agent.hpp"
#include "oauth/answer_json.hpp"
#include "oauth/http_failure.hpp"
#include "parse/values.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

namespace oauth::copilot {

namespace {

// A JSON number holding a non-negative integer.
std::optional<std::uint64_t> whole_seconds(const json::Value* value) {
    if (!value || !value->is_number_unsigned()) return std::nullopt;
    return value->get<std::uint64_t>();
}

std::chrono::seconds seconds_of(std::uint64_t count) {
    // Anything beyond a day is as good as a day: the poll ends after 300 s.
    constexpr std::uint64_t day = 86'400;
    return std::chrono::seconds(static_cast<std::int64_t>(std::min(count, day)));
}

}  // namespace

Result<DeviceCode> read_device_code(const json::Value& answer) {
    DeviceCode code;
    for (auto [name, field] : {std::pair{"device_code", &DeviceCode::device_code},
                               std::pair{"user_code", &DeviceCode::user_code},
                               std::pair{"verification_uri", &DeviceCode::verification_uri}}) {
        const json::Value* value = parse::member(answer, name);
        if (!value || !value->is_string()) return fail(fmt::format("GitHub returned no `{}`.", name));
        code.*field = value->get<std::string>();
    }
    // The page is opened with the desktop's default handler: only a web page
    // may come from the answer, never a file or another program's scheme.
    if (!code.verification_uri.starts_with("https://"))
        return fail("GitHub returned an invalid device code response.");

    const auto interval = whole_seconds(parse::member(answer, "interval"));
    code.interval = interval ? std::max(seconds_of(*interval), std::chrono::seconds(1)) : std::chrono::seconds(5);
    const auto expires_in = whole_seconds(parse::member(answer, "expires_in"));
    code.expires_in = expires_in ? seconds_of(*expires_in) : std::chrono::seconds(900);
    return code;
}

Result<DeviceCode> request_device_code(const ProviderApi& api) {
    auto request = net::Request::post(api.endpoints.github_web + "/login/device/code");
    request.header("Accept", "application/json")
        .header("User-Agent", net::own_user_agent)
        .form({{"client_id", build_settings::copilot_client_id}, {"scope", "read:user"}});
    const auto response = api.http.send(request);
    if (!response) return fail("GitHub could not be reached.");
    if (!response->ok()) return fail(answer_failure("GitHub", request, *response).text);
    const auto answer = parse_answer(response->body);
    if (!answer) return fail("GitHub returned an invalid device code response.");
    return read_device_code(*answer);
}

}  // namespace oauth::copilot
