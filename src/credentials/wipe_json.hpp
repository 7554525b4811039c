#pragma once

#include "support/secret_text.hpp"

namespace credentials {

// Overwrites every text value inside a JSON document, so the copies of tokens
// it holds do not outlive it in freed memory.
template <class Json>
void wipe_strings(Json& value) noexcept {
    if (value.is_string()) {
        support::wipe(value.template get_ref<typename Json::string_t&>());
    } else if (value.is_structured()) {
        for (auto& element : value) wipe_strings(element);
    }
}

// Overwrites the values of form pairs, which carry codes, tokens and the
// client secret.
template <class Pairs>
void wipe_values(Pairs& pairs) noexcept {
    for (auto& [name, value] : pairs) support::wipe(value);
}

}  // namespace credentials
