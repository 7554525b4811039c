#pragma once

#include "json/json.hpp"
#include "support/result.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// Reads one record from a JSON object (unknown members skipped) or from an
// array holding exactly its members in table order. Failures are worded the
// way a strict JSON decoder words them and name the expected form.
class StructReader {
public:
    static Result<StructReader> open(const json::Value& value, std::string_view name,
                                     std::initializer_list<std::string_view> members);

    Result<std::string> text(std::size_t member) const;
    Result<std::optional<std::string>> optional_text(std::size_t member) const;
    Result<double> real(std::size_t member) const;
    Result<std::optional<double>> optional_real(std::size_t member) const;
    Result<bool> flag(std::size_t member) const;

private:
    std::vector<std::string_view> names_;
    std::vector<const json::Value*> slots_;  // null where the member is absent

    Result<const json::Value*> required(std::size_t member) const;
};

std::string invalid_type(const json::Value& value, std::string_view expected);

// Reads every element with the reader; one failing element fails the list.
template <class Reader>
auto read_list(const json::Value& value, Reader reader)
    -> Result<std::vector<typename decltype(reader(value))::value_type>> {
    using Item = typename decltype(reader(value))::value_type;
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    std::vector<Item> out;
    out.reserve(value.size());
    for (const auto& element : value) {
        auto item = reader(element);
        if (!item) return fail(item.error());
        out.push_back(std::move(*item));
    }
    return out;
}

}  // namespace model
