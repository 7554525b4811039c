#pragma once

#include "support/result.hpp"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// A semantic version, MAJOR.MINOR.PATCH with optional pre-release and build
// parts ("1.4.0-beta.2+20250101").
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
    std::string build;                     // kept, never compared

    // Precedence as semantic versioning defines it: build metadata is ignored,
    // so 1.0.0+a and 1.0.0+b are equivalent.
    std::weak_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

// Strict: no leading "v", no blanks, no leading zeros in numbers.
Result<Version> parse_version(std::string_view text);

}  // namespace updater
