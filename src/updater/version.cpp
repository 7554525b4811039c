/*
 * Parses semantic versions strictly and orders them by precedence. parse_version cuts the build
 * part off first, then the pre-release, and checks the identifiers of both before it keeps them,
 * so the comparison can rely on numeric identifiers without leading zeros. The three main numbers
 * must fit 64 bits, while numeric pre-release identifiers stay text and have no such limit.
 */
#include "updater/version.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace updater {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) { return std::ranges::all_of(text, is_digit); }

// "0" or a number without leading zeros, within 64 bits.
bool read_number(std::string_view text, std::uint64_t& out) {
    if (text.empty() || !all_digits(text) || (text.size() > 1 && text.front() == '0')) return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the value cannot wrap: at 1844674407370955161 a further 5
        // gives exactly the 64-bit maximum, while for a 6 the limit is one lower and the number is
        // refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

// The parts are views into the given text. Empty ones are kept: "1..2" gives three parts and an
// empty text gives one, which lets the callers refuse stray dots.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

bool valid_identifiers(const std::vector<std::string_view>& identifiers, bool numbers_without_leading_zeros) {
    return std::ranges::all_of(identifiers, [&](std::string_view id) {
        if (id.empty() || !std::ranges::all_of(id, is_identifier_char)) return false;
        // A lone "0" passes, "01" fails, and "0a" passes because it is not a number. Build
        // identifiers skip this test, so "+001" is accepted.
        return !numbers_without_leading_zeros || !all_digits(id) || id.size() == 1 || id.front() != '0';
    });
}

// Numeric identifiers compare as numbers (their texts have no leading zeros,
// so by length first) and rank below alphanumeric ones, which compare as ASCII.
std::weak_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_number = all_digits(a);
    const bool b_number = all_digits(b);
    if (a_number && b_number) {
        // This puts "9" below "10", where a plain text comparison would put it above.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (a_number != b_number) return a_number ? std::weak_ordering::less : std::weak_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::weak_ordering Version::operator<=>(const Version& other) const {
    if (auto c = major <=> other.major; c != 0) return c;
    if (auto c = minor <=> other.minor; c != 0) return c;
    if (auto c = patch <=> other.patch; c != 0) return c;
    // A pre-release comes before the release it leads to.
    if (pre_release.empty() != other.pre_release.empty())
        return pre_release.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
    const std::size_t shared = std::min(pre_release.size(), other.pre_release.size());
    for (std::size_t i = 0; i < shared; ++i)
        if (auto c = compare_identifier(pre_release[i], other.pre_release[i]); c != 0) return c;
    // When all shared identifiers are equal the longer list ranks higher: 1.0.0-alpha comes before
    // 1.0.0-alpha.1.
    return pre_release.size() <=> other.pre_release.size();
}

Result<Version> parse_version(std::string_view text) {
    const auto invalid = [&] { return fail(fmt::format("\"{}\" is not a semantic version.", text)); };
    std::string_view rest = text;
    Version version;
    // The plus must be handled first, as a build part may contain dashes: "1.0.0-rc-1+b-2" gives
    // the build "b-2", then the first dash leaves "rc-1" and "1.0.0". Looking for the dash first
    // would misread "1.0.0+b-2".
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        const auto build = split_dots(rest.substr(plus + 1));
        if (!valid_identifiers(build, false)) return invalid();
        version.build = std::string(rest.substr(plus + 1));
        rest = rest.substr(0, plus);
    }
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        const auto identifiers = split_dots(rest.substr(dash + 1));
        if (!valid_identifiers(identifiers, true)) return invalid();
        for (const auto id : identifiers) version.pre_release.emplace_back(id);
        rest = rest.substr(0, dash);
    }
    const auto numbers = split_dots(rest);
    if (numbers.size() != 3 || !read_number(numbers[0], version.major) || !read_number(numbers[1], version.minor) ||
        !read_number(numbers[2], version.patch))
        return invalid();
    return version;
}

}  // namespace updater
