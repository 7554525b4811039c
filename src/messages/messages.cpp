/*
 * Resolves dotted message keys to translated text and fills in their placeholders. Both the parsed
 * catalogs and the plural rules are built once from `catalog_table()` inside function-local
 * statics, so the first caller pays for the work and concurrent first calls wait for it. `t` and
 * `t_plural` follow one path: ask the requested language, then `default_language`, then take the
 * key itself, and pass the result through `fill`. A view returned by `lookup` points into the
 * static catalogs, so it stays valid while the program runs.
 */
#include "messages/messages.hpp"

#include "json/json.hpp"
#include "messages/catalog_table.hpp"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>

namespace messages {

namespace {

using Catalogs = std::map<std::string_view, json::Value, std::less<>>;

// Parsed on the first look-up and read-only afterwards, so any thread may read it.
// A catalog that does not parse is left out; its language then falls back to en-US.
const Catalogs& catalogs() {
    static const Catalogs parsed = [] {
        Catalogs built;
        for (const auto& [code, text] : catalog_table()) {
            // The map holds each code as a view, so the table's characters must outlive it.
            // `emplace` keeps the first entry if a code were listed twice.
            if (auto value = json::parse_strict(text, json::Depth::Any)) built.emplace(code, std::move(*value));
        }
        return built;
    }();
    return parsed;
}

// One rule set per catalog language, made on first use and only read afterwards.
using PluralRules = std::map<std::string_view, std::unique_ptr<icu::PluralRules>, std::less<>>;

const PluralRules& plural_rules() {
    static const PluralRules made = [] {
        PluralRules built;
        for (const auto& catalog : catalog_table()) {
            UErrorCode status = U_ZERO_ERROR;
            // ICU calls do nothing once `status` holds a failure, so a bad language tag carries
            // through `forLocale` and the single check below covers both steps. The `unique_ptr`
            // takes over the object that `forLocale` allocates.
            const auto locale = icu::Locale::forLanguageTag(std::string(catalog.code), status);
            std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
            if (U_SUCCESS(status) && rules) built.emplace(catalog.code, std::move(rules));
        }
        return built;
    }();
    return made;
}

// Every occurrence left to right; the inserted values are not searched again.
std::string replace_all(const std::string& text, std::string_view placeholder, std::string_view value) {
    std::string out;
    std::size_t from = 0;
    // With "{{n}} of {{n}}" and the value "3", the matches are at 0 and 9, `from` moves to 5 and
    // then 14, and the result is "3 of 3". The placeholder must not be empty, or `from` would
    // never advance; the callers here pass at least the braces.
    for (auto found = text.find(placeholder); found != std::string::npos; found = text.find(placeholder, from)) {
        out.append(text, from, found - from);
        out.append(value);
        from = found + placeholder.size();
    }
    out.append(text, from);
    return out;
}

}  // namespace

// Taken from the table rather than from the parsed map, so a language whose catalog did not parse
// is still listed and supported.
const std::vector<std::string_view>& languages() {
    static const std::vector<std::string_view> codes = [] {
        std::vector<std::string_view> listed;
        for (const auto& catalog : catalog_table()) listed.push_back(catalog.code);
        return listed;
    }();
    return codes;
}

// Codes are compared byte for byte: a different case or a missing region makes a different code.
bool is_supported(std::string_view code) { return std::ranges::find(languages(), code) != languages().end(); }

std::optional<std::string_view> lookup(std::string_view language, std::string_view key) {
    const auto& all = catalogs();
    auto catalog = all.find(language);
    if (catalog == all.end()) return std::nullopt;
    const json::Value* value = &catalog->second;
    std::size_t start = 0;
    while (true) {
        // Each pass takes one name of the key and steps into that member. "Tray.Open" gives "Tray"
        // with `start` 0 and the dot at 4, then "Open" with `start` 5 and no further dot, which
        // ends the loop.
        const auto dot = key.find('.', start);
        const auto name = key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Reached with a text when the key has more names than the catalog has levels; that counts
        // as not found.
        if (!value->is_object()) return std::nullopt;
        auto member = value->find(name);
        if (member == value->end()) return std::nullopt;
        value = &*member;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // A key that stops at a group of texts, such as "Tray" alone, is not found either.
    if (!value->is_string()) return std::nullopt;
    return std::string_view(value->get_ref<const std::string&>());
}

namespace {

std::string fill(std::string text, const std::vector<std::pair<std::string_view, std::string>>& params) {
    // Each pair works on the result of the one before, so a value containing "{{b}}" is itself
    // filled if the pair `b` comes later. A placeholder without a pair stays in the text as
    // written.
    for (const auto& [name, value] : params) {
        std::string placeholder;
        placeholder.reserve(name.size() + 4);
        placeholder.append("{{").append(name).append("}}");
        text = replace_all(text, placeholder, value);
    }
    return text;
}

std::optional<std::string_view> lookup_counted(std::string_view language, std::string_view key, std::int64_t count) {
    const std::string base(key);
    // The category is worked out for the language being searched, so the en-US fallback in
    // `t_plural` picks its form by en-US rules and not by those of the first language.
    if (auto found = lookup(language, base + "_" + plural_form(language, count))) return found;
    return lookup(language, base + "_other");
}

}  // namespace

std::string t(std::string_view language, std::string_view key,
              const std::vector<std::pair<std::string_view, std::string>>& params) {
    auto found = lookup(language, key);
    if (!found) found = lookup(default_language, key);
    return fill(std::string(found.value_or(key)), params);
}

std::string plural_form(std::string_view language, std::int64_t count) {
    const auto& all = plural_rules();
    const auto rules = all.find(language);
    if (rules == all.end()) return "other";
    std::string form;
    // `toUTF8String` appends, so `form` has to start empty. The cast to double is exact for counts
    // up to 2^53.
    rules->second->select(static_cast<double>(count)).toUTF8String(form);
    return form;
}

std::string t_plural(std::string_view language, std::string_view key, std::int64_t count,
                     const std::vector<std::pair<std::string_view, std::string>>& params) {
    auto found = lookup_counted(language, key, count);
    if (!found) found = lookup_counted(default_language, key, count);
    // The count goes in before the pairs, so a pair named "count" no longer finds the text's own
    // "{{count}}".
    std::string text = replace_all(std::string(found.value_or(key)), "{{count}}", std::to_string(count));
    return fill(std::move(text), params);
}

}  // namespace messages
