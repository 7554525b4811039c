#pragma once

#include <cstddef>
#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace oauth {

// A provider operation's failure: the text to show and store, and which part
// of it quotes the provider's answer. The words that change what a failure
// means ("sign in", "login", "expired") count only in our own part.
struct Failure {
    // Our own words throughout.
    Failure(std::string own) : text(std::move(own)) {}
    Failure(const char* own) : text(own) {}
    Failure(std::string quoting, std::size_t at, std::size_t size)
        : text(std::move(quoting)), quote_at(at), quote_size(size) {}

    std::string text;
    // Appending to `text` keeps the quote where it is.
    std::size_t quote_at = 0;
    std::size_t quote_size = 0;

    // The text with the quoted part left out.
    std::string own_words() const;

    friend bool operator==(const Failure& failure, std::string_view other) { return failure.text == other; }
};

// Writes the text.
std::ostream& operator<<(std::ostream& out, const Failure& failure);

// A provider operation's value or its failure.
template <class T>
using Outcome = std::expected<T, Failure>;

}  // namespace oauth
