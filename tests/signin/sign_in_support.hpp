#pragma once

// The core on the in-memory desktop with every provider host on one fake
// server, polls that do not sleep, and the helpers the sign-in tests share:
// playing the page (a command left running), the browser (the opened address,
// the callback) and reading what was stored.

#include "app/app_fixture.hpp"
#include "common/instant_pacer.hpp"
#include "common/loopback_client.hpp"
#include "common/port_lock.hpp"
#include "oauth/provider_test_support.hpp"
#include "credentials/files.hpp"
#include "oauth/callback/params.hpp"
#include "support/base64url.hpp"
#include "support/sha256.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sign_in_test {

using namespace std::chrono_literals;
// Every test that binds a provider's fixed callback port holds its lock first.
using testing_support::CallbackPorts;
using testing_support::claude_callback_port;
using testing_support::codex_callback_port;
using Pairs = std::vector<std::pair<std::string, std::string>>;

inline app::SetupOptions options(std::chrono::milliseconds browser_wait = 60s) {
    app::SetupOptions options = app_test::AppFixture::quiet_options();
    options.login_waits.pacer = std::make_shared<testing_support::InstantPacer>();
    options.login_waits.browser_wait = browser_wait;
    return options;
}

class Fixture : public app_test::AppFixture {
public:
    explicit Fixture(std::chrono::milliseconds browser_wait = 60s) : AppFixture(options(browser_wait)) {}

    // Starts a command as the page does and leaves it running.
    std::future<Result<json::Ordered>> call_later(const std::string& name, const json::Value& args) {
        auto answer = std::make_shared<std::promise<Result<json::Ordered>>>();
        auto future = answer->get_future();
        app::dispatch(desktop(), name, args, [answer](Result<json::Ordered> result) { answer->set_value(result); });
        return future;
    }

    std::future<Result<json::Ordered>> finish_later(const std::string& session, const json::Value& code = nullptr) {
        return call_later("finish_login", {{"sessionId", session}, {"code", code}});
    }

    // A finish_login left running has taken its browser sign-in and waits.
    bool waiting(const std::string& session) const {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!core->logins.join(session)) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    Result<json::Ordered> start(const std::string& provider) { return call("start_login", {{"provider", provider}}); }

    // Every address the desktop was asked to open, in order.
    std::vector<std::string> opened() const {
        std::vector<std::string> urls;
        for (const auto& line : recorded())
            if (line.value("platform", "") == "open_url") urls.push_back(line["url"].get<std::string>());
        return urls;
    }

    // The last published state.
    json::Ordered published() const {
        const auto lines = recorded();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->value("event", "") == "quota:updated") return (*it)["payload"];
        return nullptr;
    }
};

inline bool ready_within(std::future<Result<json::Ordered>>& call, std::chrono::milliseconds limit = 60s) {
    return call.wait_for(limit) == std::future_status::ready;
}

// The decoded pairs of a query, in their order.
inline Pairs query_pairs(std::string_view query) {
    Pairs pairs;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        const auto equals = piece.find('=');
        pairs.emplace_back(oauth::callback::percent_decode(piece.substr(0, equals)).value_or("?"),
                           oauth::callback::percent_decode(piece.substr(equals + 1)).value_or("?"));
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    return pairs;
}

// The address's pairs after checking that it starts with `base` and "?".
inline Pairs address_pairs(const std::string& url, const std::string& base) {
    EXPECT_TRUE(url.starts_with(base + "?")) << url;
    return query_pairs(std::string_view(url).substr(std::min(url.size(), base.size() + 1)));
}

inline std::string value_of(const Pairs& pairs, const std::string& key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return {};
}

// A PKCE challenge belongs to its verifier (S256).
inline std::string challenge_of(const std::string& verifier) {
    return support::base64url_encode(support::sha256(verifier));
}

inline unsigned file_mode(const std::filesystem::path& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777u;
}

// The stored credentials of a connection, checking that only the owner can read them.
inline credentials::Credentials stored_credentials(const Fixture& fixture, const std::string& id) {
    const auto path = credentials::path_for(fixture.core->data_dir, id);
    EXPECT_TRUE(path);
    EXPECT_EQ(file_mode(*path), 0600u);
    auto loaded = credentials::load(fixture.core->data_dir, id);
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
    return loaded ? std::move(*loaded) : credentials::Credentials{};
}

// A redirect to the loopback callback as the provider's page sends the browser.
inline std::optional<std::string> browser_returns(std::uint16_t port, const std::string& path, const Pairs& pairs) {
    std::string query;
    for (const auto& [key, value] : pairs)
        query += (query.empty() ? "" : "&") + key + "=" + net::encode_component(value);
    return testing_support::http_get(port, path + "?" + query);
}

using provider_test::ok;

}  // namespace sign_in_test
