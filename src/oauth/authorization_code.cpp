/*
 * Obtains a browser sign-in's code and checks it against the session before it is sent on.
 * `receive_code` takes a code already pasted, or else waits on the callback server; its result
 * records whether the code was pasted and which state came back. `check_code` then applies the
 * provider's own rule to that result and the session's Pkce.
 */
#include "oauth/authorization_code.hpp"

#include "support/white_space.hpp"

#include <variant>

namespace oauth {

namespace {

std::optional<std::string> not_blank(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view trimmed = support::trim_white_space(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

constexpr std::string_view mismatch = "The sign-in response does not match this session. Start again.";

}  // namespace

Result<AuthorizationCode> receive_code(std::optional<callback::CallbackServer> server,
                                       const std::optional<std::string>& pasted, std::chrono::milliseconds browser_wait,
                                       std::string_view session_state) {
    if (auto code = not_blank(pasted)) return AuthorizationCode{std::move(*code), std::nullopt, true};
    if (!server) return fail("The sign-in session is invalid.");
    auto arrival = server->wait(browser_wait);
    // Stopped before the arrival is looked at, so each return below leaves no server running.
    server->stop();
    if (!arrival) return fail("The browser did not return in time. Start the sign-in again.");

    if (auto* paste = std::get_if<callback::PastedCode>(&*arrival)) {
        auto code = not_blank(paste->code);
        if (!code) return fail("The provider returned no code.");
        return AuthorizationCode{std::move(*code), std::nullopt, true};
    }
    auto& params = std::get<callback::CallbackParams>(*arrival);
    // Compared before the error and code are read, so a redirect from elsewhere cannot put its
    // error text before the user.
    if (params.state != session_state) return fail(std::string(mismatch));
    if (params.error) return fail("The provider refused the sign-in: " + *params.error);
    if (!params.code) return fail("The provider returned no code.");
    return AuthorizationCode{std::move(*params.code), std::move(params.state), false};
}

Result<CheckedCode> check_code(model::Provider provider, const AuthorizationCode& received, const Pkce& pkce) {
    std::string_view code = received.code;
    // Without a returned state the session's own stands in, and the comparison below passes unless
    // a pasted "#" part replaces it.
    std::string state = received.state.value_or(pkce.state);
    switch (provider) {
        case model::Provider::Claude:
            // The provider's page shows "code#state" for pasting.
            if (const auto hash = code.find('#'); hash != std::string_view::npos) {
                // "abc#xyz" gives code "abc" and state "xyz"; "abc#" gives "abc" and keeps the
                // state chosen above.
                if (hash + 1 < code.size()) state = std::string(code.substr(hash + 1));
                code = code.substr(0, hash);
            }
            if (state != pkce.state) return fail(std::string(mismatch));
            break;
        case model::Provider::GeminiCli:
            if (received.pasted) return fail(std::string(mismatch));  // a pasted code brings no state to check
            break;
        default:
            break;
    }
    // Trimmed last because cutting at "#" can expose blanks, as in "abc #xyz".
    return CheckedCode{std::string(support::trim_white_space(code)), std::move(state)};
}

}  // namespace oauth
