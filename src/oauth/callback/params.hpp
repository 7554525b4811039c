#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace oauth::callback {

// What one redirect to the loopback server delivered.
struct CallbackParams {
    std::optional<std::string> code;
    std::optional<std::string> state;
    std::optional<std::string> error;  // "error_description" when given, else "error"
    bool operator==(const CallbackParams&) const = default;
};

// One query component: "+" is a space, "%XX" one byte. None for a broken
// escape or a result that is not UTF-8.
std::optional<std::string> percent_decode(std::string_view component);

// "k=v&..." as a map: empty pieces skipped, a piece without "=" has an empty
// value, a pair that does not decode is dropped, a later key replaces an
// earlier one.
std::map<std::string, std::string> parse_params(std::string_view query);

// The parameters of a callback query.
CallbackParams callback_params(std::string_view query);

}  // namespace oauth::callback
