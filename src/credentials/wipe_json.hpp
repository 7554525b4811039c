#pragma once

#include "support/secret_text.hpp"

#include <vector>

namespace credentials {

// Overwrites every text value inside a JSON document, so the copies of tokens
// it holds do not outlive it in freed memory. The walk keeps its own list of
// pending values rather than recursing: a document read from a file or a
// provider may be nested deeper than the thread's stack would allow.
template <class Json>
void wipe_strings(Json& document) noexcept {
    std::vector<Json*> pending{&document};
    while (!pending.empty()) {
        Json& value = *pending.back();
        pending.pop_back();
        if (value.is_string()) {
            support::wipe(value.template get_ref<typename Json::string_t&>());
        } else if (value.is_structured()) {
            for (auto& element : value) pending.push_back(&element);
        }
    }
}

// Overwrites the values of form pairs, which carry codes, tokens and the
// client secret.
template <class Pairs>
void wipe_values(Pairs& pairs) noexcept {
    for (auto& [name, value] : pairs) support::wipe(value);
}

}  // namespace credentials
