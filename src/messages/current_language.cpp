#include "messages/messages.hpp"

#include "support/ascii_case.hpp"

#include <algorithm>
#include <cstdlib>

namespace messages {

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// "en_US.UTF-8@euro" -> "en_US"; "C" and "POSIX" name no language.
std::optional<std::string> language_part(std::string locale) {
    // find_first_of gives npos for a bare "en_GB", which resize must not see.
    if (const auto end = locale.find_first_of(".@"); end != std::string::npos) locale.resize(end);
    if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
    return locale;
}

// As gettext reads it: LANGUAGE (its first entry) wins unless the locale set by
// LC_ALL, LC_MESSAGES or LANG is the plain C or POSIX one.
std::optional<std::string> preferred_locale() {
    std::optional<std::string> locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if ((locale = environment(name))) break;
    }
    if (locale) {
        auto named = language_part(*locale);
        if (!named) return std::nullopt;
        locale = std::move(named);
    }
    if (auto list = environment("LANGUAGE")) {
        std::size_t start = 0;
        while (start <= list->size()) {
            const auto colon = std::min(list->find(':', start), list->size());
            if (auto entry = language_part(list->substr(start, colon - start))) return entry;
            start = colon + 1;
        }
    }
    return locale;
}

std::optional<std::string> matching_language(std::string locale) {
    locale = support::ascii_lower(locale);
    std::ranges::replace(locale, '_', '-');
    for (auto code : languages()) {
        if (support::equal_ignoring_ascii_case(code, locale)) return std::string(code);
    }
    const auto prefix = locale.substr(0, locale.find('-')) + "-";
    for (auto code : languages()) {
        if (support::ascii_lower(code).starts_with(prefix)) return std::string(code);
    }
    return std::nullopt;
}

std::optional<std::string> stored_language(const db::Database& database) {
    auto connection = database.connection();
    if (!connection) return std::nullopt;
    auto stored = db::Database::setting(*connection, "language");
    if (!stored || !*stored || !is_supported(**stored)) return std::nullopt;
    return std::move(**stored);
}

}  // namespace

// Never fails: an unreadable store or an unknown locale only means en-US.
std::string current_language(const db::Database& database) {
    if (auto stored = stored_language(database)) return std::move(*stored);
    if (auto locale = preferred_locale()) {
        if (auto matched = matching_language(std::move(*locale))) return std::move(*matched);
    }
    return std::string(default_language);
}

}  // namespace messages
