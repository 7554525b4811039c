#pragma once

#include "json/json.hpp"
#include "model/bounds.hpp"
#include "model/readers.hpp"

#include <optional>
#include <string>

namespace db::detail {

// A stored JSON text read with one of the model readers: none when it does
// not read, or is longer than anything this version stores. Never a failure.
template <class Reader>
auto read_stored(const std::optional<std::string>& text, Reader reader, json::Depth depth = json::Depth::Any)
    -> std::optional<typename decltype(reader(json::Value{}))::value_type> {
    if (!text || text->size() > model::max_stored_json_bytes) return std::nullopt;
    auto value = model::read_text(*text, reader, depth);
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace db::detail
