#pragma once

#include <expected>
#include <string>

// Every fallible operation returns its value or a user-facing English text.
template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}
