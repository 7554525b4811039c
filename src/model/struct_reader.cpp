/*
 * Gives typed access to the members of one JSON record, whether it is written as an object or as
 * an array. `open` resolves each name to a slot, and the getters then check the type of the slot
 * they are asked for. An empty slot means a missing member. The slots point into the JSON value
 * given to `open`, so that value must outlive the reader, and an index must be below the number of
 * names.
 */
#include "model/struct_reader.hpp"

#include <fmt/format.h>

namespace model {

std::string invalid_type(const json::Value& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", json::describe_type(value), expected);
}

Result<StructReader> StructReader::open(const json::Value& value, std::string_view name,
                                        std::initializer_list<std::string_view> members) {
    StructReader reader;
    reader.names_.assign(members.begin(), members.end());
    reader.slots_.assign(members.size(), nullptr);
    const std::string expected = fmt::format("struct {}", name);
    if (value.is_object()) {
        // Only the listed names are looked up, so other members of the object are ignored.
        for (std::size_t i = 0; i < reader.names_.size(); ++i) {
            auto found = value.find(reader.names_[i]);
            if (found != value.end()) reader.slots_[i] = &*found;
        }
        return reader;
    }
    if (value.is_array()) {
        // An array has no names to tell members apart, so its length must match exactly. Three
        // elements for `QuotaAmount` give "invalid length 3, expected struct QuotaAmount with 4
        // elements".
        if (value.size() != members.size())
            return fail(fmt::format("invalid length {}, expected {} with {} elements", value.size(),
                                    expected, members.size()));
        for (std::size_t i = 0; i < members.size(); ++i) reader.slots_[i] = &value[i];
        return reader;
    }
    return fail(invalid_type(value, expected));
}

Result<const json::Value*> StructReader::required(std::size_t member) const {
    // A member that is present but null has a filled slot. It passes here and fails the caller's
    // type check instead, as an invalid type rather than a missing field.
    if (!slots_[member]) return fail(fmt::format("missing field `{}`", names_[member]));
    return slots_[member];
}

Result<std::string> StructReader::text(std::size_t member) const {
    auto value = required(member);
    if (!value) return fail(value.error());
    // `value` is a result holding a pointer, hence the double dereference to reach the JSON value.
    if (!(*value)->is_string()) return fail(invalid_type(**value, "a string"));
    return (*value)->get<std::string>();
}

Result<std::optional<std::string>> StructReader::optional_text(std::size_t member) const {
    const json::Value* value = slots_[member];
    // Missing and null mean the same for an optional member; a value of the wrong type is still an
    // error.
    if (!value || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return fail(invalid_type(*value, "a string"));
    return std::optional<std::string>{value->get<std::string>()};
}

Result<double> StructReader::real(std::size_t member) const {
    auto value = required(member);
    if (!value) return fail(value.error());
    // Integers count as numbers too, so 5 is read as 5.0, but the string "5" is refused.
    if (!(*value)->is_number()) return fail(invalid_type(**value, "f64"));
    return (*value)->get<double>();
}

Result<std::optional<double>> StructReader::optional_real(std::size_t member) const {
    const json::Value* value = slots_[member];
    if (!value || value->is_null()) return std::optional<double>{};
    if (!value->is_number()) return fail(invalid_type(*value, "f64"));
    return std::optional<double>{value->get<double>()};
}

Result<bool> StructReader::flag(std::size_t member) const {
    auto value = required(member);
    if (!value) return fail(value.error());
    // Nothing is converted to a flag: 0, 1 and "true" are errors.
    if (!(*value)->is_boolean()) return fail(invalid_type(**value, "a boolean"));
    return (*value)->get<bool>();
}

}  // namespace model
