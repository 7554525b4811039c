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

}  // namespace credentials
