/*
 * Builds query text pair by pair; the list overload views its elements as a span and shares the
 * same loop.
 */
#include "oauth/query.hpp"

namespace oauth {

std::string encode_query(std::span<const QueryPair> pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        // Text already written means a pair came before, as in a=1&b=2.
        if (!out.empty()) out.push_back('&');
        out.append(key);
        out.push_back('=');
        out.append(encode_component(value));
    }
    return out;
}

std::string encode_query(std::initializer_list<QueryPair> pairs) {
    return encode_query(std::span<const QueryPair>(pairs.begin(), pairs.size()));
}

}  // namespace oauth
