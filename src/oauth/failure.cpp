/*
 * Cuts the quoted span out of a failure's text.
 */
#include "oauth/failure.hpp"

#include <ostream>

namespace oauth {

std::string Failure::own_words() const {
    if (quote_at >= text.size()) return text;
    std::string own = text.substr(0, quote_at);
    // Compared by subtraction because the sum could overflow. A quote that reaches past the end
    // drops the whole rest.
    if (quote_size < text.size() - quote_at) own += text.substr(quote_at + quote_size);
    return own;
}

std::ostream& operator<<(std::ostream& out, const Failure& failure) { return out << failure.text; }

}  // namespace oauth
