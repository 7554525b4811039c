/*
 * Parses JSON text into a value tree and writes trees back as text. Both parse functions run the
 * library's event parser over a Builder, which puts each value into the innermost open container.
 * A handler that returns false stops the parse, and the reason it left in `failure` becomes the
 * error of the result.
 */
#include "json/json.hpp"

#include <fmt/format.h>

#include <limits>
#include <vector>

namespace json {

namespace {

enum class Duplicates { Refuse, KeepLast };

// Builds the document like the library's own DOM parser, with its own stack
// of open containers, so it can refuse a member name that the object being
// built already holds and a container opened deeper than allowed.
class Builder : public nlohmann::json_sax<Value> {
public:
    Builder(Duplicates duplicates, std::size_t max_levels) : duplicates_(duplicates), max_levels_(max_levels) {}

    Value root;
    std::string failure;

    bool null() override { return put(Value(nullptr)); }
    bool boolean(bool v) override { return put(Value(v)); }
    bool number_integer(number_integer_t v) override { return put(Value(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(Value(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(Value(v)); }
    bool string(string_t& v) override { return put(Value(std::move(v))); }
    bool binary(binary_t& v) override { return put(Value::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(Value::object()); }
    bool start_array(std::size_t) override { return open(Value::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    // The value arrives in a later event, so the name waits in `pending_key_` until `place` uses
    // it. A repeated name is refused here, before its value is read.
    bool key(string_t& name) override {
        Value& object = *stack_.back();
        if (duplicates_ == Duplicates::Refuse && object.contains(name)) {
            failure = fmt::format("duplicate field `{}`", name);
            return false;
        }
        pending_key_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        failure = e.what();
        return false;
    }

private:
    Duplicates duplicates_;
    std::size_t max_levels_;
    // The open containers, outermost first, as pointers into `root`. They stay valid because only
    // the innermost one grows: an array can move its elements only when none of them is still
    // open.
    std::vector<Value*> stack_;
    std::string pending_key_;

    // Stores the value and returns its final address, which `open` needs for the stack. With no
    // container open, the value is the document itself.
    Value* place(Value&& v) {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        Value& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        // Finds or creates the member. Under `KeepLast` a repeat overwrites the whole earlier
        // value without merging: {"a":{"x":1},"a":{"y":2}} ends as {"a":{"y":2}}.
        Value& slot = parent[pending_key_];
        slot = std::move(v);
        return &slot;
    }
    bool put(Value&& v) {
        place(std::move(v));
        return true;
    }
    bool open(Value&& container) {
        // Checked before the container is placed: with a limit of 256, the 257th nested one fails.
        // `Any` sets the limit to the largest size, so it is never reached in practice.
        if (stack_.size() == max_levels_) {
            failure = fmt::format("it nests too deeply (more than {} levels)", max_levels_);
            return false;
        }
        stack_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }
};

Result<Value> parse(std::string_view text, Duplicates duplicates, Depth depth) {
    Builder builder(duplicates, depth == Depth::Shallow ? shallow_levels : std::numeric_limits<std::size_t>::max());
    const bool ok = Value::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                                     /*strict=*/true, /*ignore_comments=*/false);
    // `failure` holds either the Builder's own refusal or the parser's message; the fixed text
    // covers a stop that left neither.
    if (!ok) return fail(builder.failure.empty() ? std::string("invalid JSON") : builder.failure);
    return std::move(builder.root);
}

}  // namespace

Result<Value> parse_strict(std::string_view text, Depth depth) { return parse(text, Duplicates::Refuse, depth); }

Result<Value> parse_lenient(std::string_view text) { return parse(text, Duplicates::KeepLast, Depth::Shallow); }

std::string write_compact(const Ordered& value) {
    return value.dump(-1, ' ', false, Ordered::error_handler_t::replace);
}

std::string write_compact(const Value& value) {
    return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

std::string write_pretty(const Ordered& value) {
    return value.dump(2, ' ', false, Ordered::error_handler_t::replace);
}

// Scalars other than null carry their value. Strings and numbers go through `write_compact`, so a
// string appears quoted and escaped, as in string "a".
std::string describe_type(const Value& value) {
    switch (value.type()) {
        case Value::value_t::null: return "null";
        case Value::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case Value::value_t::string: return fmt::format("string {}", write_compact(value));
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned: return fmt::format("integer `{}`", write_compact(value));
        case Value::value_t::number_float: return fmt::format("floating point `{}`", write_compact(value));
        case Value::value_t::array: return "sequence";
        case Value::value_t::object: return "map";
        // Reached by the library's kinds that JSON text has no form for, such as binary.
        default: return "value";
    }
}

}  // namespace json
