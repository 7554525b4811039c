/*
 * Checks which strings parse_version accepts as semantic versions and how the parsed values
 * compare.
 */
#include "updater/version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using updater::parse_version;

TEST(Version, ReadsOnlySemanticVersions) {
    // 18446744073709551615 is 2^64 - 1, the largest number accepted; one more stands in the list
    // below and must fail instead of wrapping to 0. Leading zeros are fine in build metadata
    // (+001) but not in a numeric pre-release part (-01).
    for (const char* valid : {"0.12.0", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7", "1.0.0-x.7.z.92",
                              "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0+001",
                              "18446744073709551615.0.0", "1.0.0-x-y-z.--"}) {
        EXPECT_TRUE(parse_version(valid)) << valid;
    }
    for (const char* invalid : {"", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3", "1.02.3",
                                "1.2.03", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3+a..b",
                                "1.2.3-a_b", "1.-2.3", "18446744073709551616.0.0", "a.b.c", "1.2.3-beta!"}) {
        const auto read = parse_version(invalid);
        ASSERT_FALSE(read) << invalid;
        EXPECT_EQ(read.error(), "\"" + std::string(invalid) + "\" is not a semantic version.");
    }
}

// Numeric parts compare as numbers, so beta.2 comes before beta.11, and they rank below words, so
// 1.0.0-10 comes before 1.0.0-alpha. A longer pre-release follows a shorter one with the same
// start, and the release follows its pre-releases.
TEST(Version, OrdersByPrecedence) {
    // Each comes before the next.
    const std::vector<const char*> ascending = {
        "0.9.9",         "0.12.0-rc.1",  "0.12.0",        "0.12.1",         "0.13.0",
        "1.0.0-0",       "1.0.0-1",      "1.0.0-2",       "1.0.0-10",       "1.0.0-alpha",
        "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",  "1.0.0-beta.11",
        "1.0.0-rc.1",    "1.0.0",        "1.9.0",         "1.10.0",         "1.11.0",
        "2.0.0",         "10.0.0"};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        const auto lower = *parse_version(ascending[i]);
        const auto higher = *parse_version(ascending[i + 1]);
        EXPECT_LT(lower, higher) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(higher, lower) << ascending[i + 1] << " > " << ascending[i];
    }
}

TEST(Version, IgnoresBuildMetadata) {
    EXPECT_EQ(*parse_version("1.0.0+a"), *parse_version("1.0.0+b"));
    EXPECT_EQ(*parse_version("1.0.0-rc.1+a"), *parse_version("1.0.0-rc.1"));
    // The metadata is still kept, so versions that compare equal can differ in this field.
    EXPECT_EQ(parse_version("1.0.0+exp.sha.5114f85")->build, "exp.sha.5114f85");
}

}  // namespace
