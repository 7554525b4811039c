#pragma once

#include "json/json.hpp"
#include "support/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace app {

// Decodes one command's named arguments from the page's JSON object. Each
// failure is the text the page sees: "invalid args `key` for command `name`:
// complaint", or "command name missing required key key".
class CommandArgs {
public:
    CommandArgs(std::string_view command, const json::Value& args) : command_(command), args_(args) {}

    Result<std::string> text(std::string_view key) const;
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    Result<bool> flag(std::string_view key) const;
    Result<std::vector<std::string>> texts(std::string_view key) const;

    // A record read by one of the model readers; `nullable` lets null (or a
    // missing key) stand for none.
    template <class Reader>
    auto record(std::string_view key, Reader reader) const -> decltype(reader(json::Value{})) {
        const json::Value* value = find(key);
        if (!value) return fail(missing(key));
        auto decoded = reader(*value);
        if (!decoded) return fail(invalid(key, decoded.error()));
        return decoded;
    }
    template <class Reader>
    auto optional_record(std::string_view key, Reader reader) const
        -> Result<std::optional<typename decltype(reader(json::Value{}))::value_type>> {
        using T = typename decltype(reader(json::Value{}))::value_type;
        const json::Value* value = find(key);
        if (!value || value->is_null()) return std::optional<T>{};
        auto decoded = reader(*value);
        if (!decoded) return fail(invalid(key, decoded.error()));
        return std::optional<T>{std::move(*decoded)};
    }

private:
    const json::Value* find(std::string_view key) const;
    std::string missing(std::string_view key) const;
    std::string invalid(std::string_view key, std::string_view complaint) const;

    std::string command_;
    const json::Value& args_;
};

// A body's arguments, each read by a CommandArgs reader: all of them, or the
// first failure in the order given.
template <class... T>
Result<std::tuple<T...>> decode(Result<T>... args) {
    std::optional<std::string> failure;
    ((failure || args ? void() : void(failure = std::move(args.error()))), ...);
    if (failure) return fail(std::move(*failure));
    return std::tuple<T...>{std::move(*args)...};
}

}  // namespace app
