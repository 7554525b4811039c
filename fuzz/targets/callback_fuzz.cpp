// What any local process may send to the sign-in callback port: the request
// line and its target, the query's pairs and their escapes. Pairs we encode
// must read back as the same pairs.

#include "common/fuzz_input.hpp"
#include "net/percent_encoding.hpp"
#include "oauth/callback/params.hpp"
#include "oauth/callback/request.hpp"
#include "support/utf8.hpp"

#include <map>

namespace {

using oauth::callback::Answer;

// The session's state as the seeds carry it ("s+1" in the query).
constexpr std::string_view session_state = "s 1";

void request(std::string_view bytes) {
    const auto handled = oauth::callback::handle_request(bytes, "/callback", session_state);
    const bool callback = handled.answer == Answer::SignedIn || handled.answer == Answer::Cancelled;
    fuzz::require(callback == handled.params.has_value(), "only a callback carries parameters");
    if (!handled.params) return;
    fuzz::require(bytes.starts_with("GET /callback"), "a callback is a GET of the callback path");
    fuzz::require(handled.params->state == session_state, "a callback carries the session's state");
    fuzz::require((handled.answer == Answer::Cancelled) == handled.params->error.has_value(),
                  "a callback is cancelled exactly when it carries an error");
    for (const auto* value : {&handled.params->code, &handled.params->state, &handled.params->error})
        if (*value) fuzz::require(support::is_valid_utf8(**value), "a parameter is UTF-8");
}

void query(std::string_view text) {
    for (const auto& [key, value] : oauth::callback::parse_params(text)) {
        fuzz::require(support::is_valid_utf8(key) && support::is_valid_utf8(value), "a parsed pair is UTF-8");
    }
    if (const auto decoded = oauth::callback::percent_decode(text))
        fuzz::require(decoded->size() <= text.size(), "decoding never grows the text");
}

// Fields separated by NUL bytes, taken as key, value, key, value ...
void encoded_pairs(fuzz::Input input) {
    net::Pairs pairs;
    std::map<std::string, std::string> expected;
    while (!input.text.empty()) {
        std::string key(input.take_field());
        std::string value(input.take_field());
        if (!support::is_valid_utf8(key) || !support::is_valid_utf8(value)) return;
        expected.insert_or_assign(key, value);
        pairs.emplace_back(std::move(key), std::move(value));
    }
    const auto encoded = net::encode_pairs(pairs);
    fuzz::require(oauth::callback::parse_params(encoded) == expected, "encoded pairs decode to the same pairs");
    for (const auto& [key, value] : pairs)
        fuzz::require(oauth::callback::percent_decode(net::encode_component(value)) == value,
                      "an encoded component decodes to itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    switch (input.take_byte() % 3) {
    case 0: request(input.text); break;
    case 1: query(input.text); break;
    default: encoded_pairs(input); break;
    }
    return 0;
}
