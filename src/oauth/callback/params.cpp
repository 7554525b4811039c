/*
 * Turns a redirect's query into optional code, state and error texts. The query is cut at "&" and
 * "=" before anything is decoded, so an escaped "%26" or "%3D" stays inside its key or value. A
 * pair that does not decode is left out and looks the same to the caller as one that was not sent.
 */
#include "oauth/callback/params.hpp"

#include "support/utf8.hpp"

#include <algorithm>

namespace oauth::callback {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> value_of(const std::map<std::string, std::string>& params, const char* key) {
    const auto found = params.find(key);
    if (found == params.end()) return std::nullopt;
    return found->second;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view component) {
    std::string out;
    out.reserve(component.size());
    for (std::size_t i = 0; i < component.size(); ++i) {
        const char c = component[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            if (i + 2 >= component.size()) return std::nullopt;  // fewer than two characters follow
            const int high = hex_value(component[i + 1]);
            const int low = hex_value(component[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%2F" gives 2 * 16 + 15 = 47, the byte for "/".
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    // Checked on the whole result, because one character may be spread over several escapes, as in
    // "%C3%A9".
    if (!support::is_valid_utf8(out)) return std::nullopt;
    return out;
}

std::map<std::string, std::string> parse_params(std::string_view query) {
    std::map<std::string, std::string> params;
    // The last piece sets start to size + 1, which ends the loop: "a=1&b" has size 5 and start
    // goes 0, 4, 6.
    for (std::size_t start = 0; start <= query.size();) {
        const auto amp = std::min(query.find('&', start), query.size());
        const std::string_view piece = query.substr(start, amp - start);
        start = amp + 1;
        if (piece.empty()) continue;
        const auto equals = piece.find('=');
        auto key = percent_decode(piece.substr(0, equals));
        auto value = percent_decode(equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1));
        if (key && value) params.insert_or_assign(std::move(*key), std::move(*value));
    }
    return params;
}

CallbackParams callback_params(std::string_view query) {
    const auto params = parse_params(query);
    CallbackParams out;
    out.code = value_of(params, "code");
    out.state = value_of(params, "state");
    // A description that is present but empty still counts and hides "error".
    out.error = value_of(params, "error_description");
    if (!out.error) out.error = value_of(params, "error");
    return out;
}

}  // namespace oauth::callback
