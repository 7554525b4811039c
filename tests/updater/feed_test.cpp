/*
 * Checks how the feed address is built, how strictly the feed's answer is read and what a whole
 * update check returns. The first tests work on strings alone; the later ones put answers on a
 * fake update server, run check_for_update with the fixture's settings and compare the update
 * found, or the error text, with what was served. Both channels use the same path and differ in
 * the query, so one registered path answers for both.
 */
#include "updater/feed.hpp"

#include "common/update_server.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using model::UpdateChannel;
using testing_support::FakeResponse;
using updater_test::program;
using updater_test::stable_feed;

// The parts in double braces stay in the address as placeholders; feed_address fills them in
// later.
TEST(Endpoint, HasOneAddressPerChannel) {
    const auto stable = updater::endpoint("https://updates.example", UpdateChannel::Stable);
    ASSERT_TRUE(stable);
    EXPECT_EQ(*stable, "https://updates.example/update/lorquin/pelso-quota/{{target}}-{{arch}}/{{current_version}}");
    // This host ends in a slash, which must not become a double slash before "update".
    EXPECT_EQ(*updater::endpoint("https://updates.example/", UpdateChannel::Nightly),
              "https://updates.example/update/lorquin/pelso-quota/{{target}}-{{arch}}/{{current_version}}"
              "?channel=nightly");

    // A host without a scheme is told apart from one with a scheme that is not allowed, and an
    // empty host gets a text of its own before either.
    for (const auto& [host, error] : std::vector<std::pair<std::string, std::string>>{
             {"", "This build has no update host, so it cannot check for updates."},
             {"updates.example", "Bad scheme"},
             {"ftp://updates.example", "The update host of this build is not an http or https address."}}) {
        const auto address = updater::endpoint(host, UpdateChannel::Stable);
        ASSERT_FALSE(address) << host;
        EXPECT_EQ(address.error(), error) << host;
    }
}

// Target and architecture are joined by a hyphen to linux-aarch64. The plus before the build
// metadata has to be escaped as %2B, while the dots and the hyphen of 1.0.0-rc.1 stay as they are.
TEST(Endpoint, FillsInTheTargetArchitectureAndRunningVersion) {
    updater::Settings settings{"https://u.example", "", "1.0.0-rc.1+build.7", "/x", "linux", "aarch64"};
    const auto address =
        updater::feed_address(*updater::endpoint(settings.host, UpdateChannel::Nightly), settings);
    ASSERT_TRUE(address) << address.error();
    EXPECT_EQ(*address, "https://u.example/update/lorquin/pelso-quota/linux-aarch64/1.0.0-rc.1%2Bbuild.7"
                        "?channel=nightly");
}

TEST(Manifest, IsReadStrictly) {
    const std::string signature = updater_test::base64("untrusted comment: a\nb\ntrusted comment: c\nd\n");
    // Adds members behind three valid required ones, so a case differs from a good manifest in one
    // thing. The text passed in has to begin with its own comma.
    const auto with = [&](const std::string& members) {
        return "{\"version\":\"0.13.0\",\"url\":\"https://d.example/p\",\"signature\":\"" + signature + "\"" +
               members + "}";
    };
    const auto full = updater::read_manifest(with(",\"notes\":\"Faster\",\"pub_date\":\"2025-06-01T12:00:00Z\""));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->version, "0.13.0");
    EXPECT_EQ(full->notes, "Faster");
    EXPECT_EQ(full->url, "https://d.example/p");
    // The signature travels as base64 inside the JSON and comes out decoded, with its line breaks,
    // ready for the verifier.
    EXPECT_EQ(full->signature, "untrusted comment: a\nb\ntrusted comment: c\nd\n");
    // Null counts as absent notes, not as a wrong type; the number 7 in the list below is a wrong
    // type.
    EXPECT_EQ(updater::read_manifest(with(",\"notes\":null"))->notes, std::nullopt);

    const std::string prefix = "The update feed's answer is not an update manifest: ";
    // An empty second string means that just the common prefix is checked. The array holds the
    // right values in field order and is still refused, since an object is required. A second
    // version member is an error, so neither value silently wins. `-_-` uses letters of the
    // URL-safe alphabet, not the standard one. The 200,000 open brackets would exhaust the stack
    // of a recursive reader without a depth limit.
    for (const auto& [body, why] : std::vector<std::pair<std::string, std::string>>{
             {"", ""},
             {"[\"0.13.0\",null,\"https://d.example/p\",\"" + signature + "\"]",
              "invalid type: sequence, expected an object"},
             {"{\"url\":\"https://d.example/p\",\"signature\":\"" + signature + "\"}", "missing field `version`"},
             {with(",\"version\":\"0.14.0\""), ""},
             {"{\"version\":\"v0.13.0\",\"url\":\"https://d.example/p\",\"signature\":\"" + signature + "\"}",
              "\"v0.13.0\" is not a semantic version."},
             {"{\"version\":13,\"url\":\"https://d.example/p\",\"signature\":\"" + signature + "\"}",
              "invalid type: integer `13`, expected a string"},
             {with(",\"notes\":7"), "invalid type: integer `7`, expected a string"},
             {"{\"version\":\"0.13.0\",\"url\":\"d.example/p\",\"signature\":\"" + signature + "\"}",
              "the download address is not valid (Bad scheme)"},
             {"{\"version\":\"0.13.0\",\"url\":\"https://d.example/p\",\"signature\":\"-_-\"}",
              "the signature is not standard base64"},
             {"{\"version\":\"0.13.0\",\"url\":\"https://d.example/p\"}", "missing field `signature`"},
             {with(",\"extra\":" + std::string(200'000, '[') + std::string(200'000, ']')),
              "it nests too deeply (more than 256 levels)"}}) {
        const auto read = updater::read_manifest(body);
        // Cut to 100 characters, or a failure in the nesting case would print 400,000 brackets.
        ASSERT_FALSE(read) << body.substr(0, 100);
        EXPECT_TRUE(read.error().starts_with(prefix)) << read.error();
        if (!why.empty()) {
            EXPECT_EQ(read.error(), prefix + why) << body.substr(0, 100);
        }
    }
}

using Check = updater_test::UpdateHostTest;

// The running version is 0.12.0. A pre-release of a higher version counts as newer, so
// 1.0.0-beta.1 is offered, but 0.12.0-rc.9 comes before 0.12.0 and is not. 0.12.0+rebuilt is equal
// to the running version because build metadata takes no part in the comparison.
TEST_F(Check, OffersOnlyANewerVersion) {
    struct Case {
        std::string offered;
        bool newer;
    };
    for (const auto& c : std::vector<Case>{{"0.13.0", true},
                                           {"0.12.1", true},
                                           {"1.0.0-beta.1", true},
                                           {"0.12.0", false},
                                           {"0.12.0+rebuilt", false},
                                           {"0.12.0-rc.9", false},
                                           {"0.11.9", false}}) {
        host.offer(c.offered, program(c.offered));
        const auto found = updater::check_for_update(settings, UpdateChannel::Stable);
        ASSERT_TRUE(found) << c.offered << ": " << found.error();
        // Two layers: the outer result says whether the check worked, the inner optional whether
        // there is something newer. An old version on offer is a success with an empty optional,
        // not an error.
        ASSERT_EQ(found->has_value(), c.newer) << c.offered;
        if (!c.newer) continue;
        EXPECT_EQ((*found)->version, c.offered);
        EXPECT_EQ((*found)->current_version, "0.12.0");
        EXPECT_EQ((*found)->notes, "Fixes");
        EXPECT_EQ((*found)->download_url, host.server.base_url() + "/packages/" + c.offered);
    }
}

TEST_F(Check, AsksTheChannelsOwnFeedAsTheFacility) {
    // Both channels share the path; only the nightly feed offers something.
    const auto manifest = host.manifest("0.13.0-nightly.4", host.key.sign(program("n")), std::nullopt);
    // Answers by the query, so a check that lost its channel would get the 204 and the nightly
    // part would fail. A 204 is read as "nothing offered", not as an error.
    host.server.on("GET", stable_feed, [&](const testing_support::SeenRequest& request) {
        return request.query == "channel=nightly" ? FakeResponse{.status = 200, .body = manifest}
                                                  : FakeResponse{.status = 204};
    });
    const auto stable = updater::check_for_update(settings, UpdateChannel::Stable);
    ASSERT_TRUE(stable) << stable.error();
    EXPECT_EQ(*stable, std::nullopt);
    const auto nightly = updater::check_for_update(settings, UpdateChannel::Nightly);
    // The message has to tell two failures apart, since error() makes sense just when the check
    // itself failed.
    ASSERT_TRUE(nightly && *nightly) << (nightly ? "nothing offered" : nightly.error());
    EXPECT_EQ((*nightly)->version, "0.13.0-nightly.4");
    EXPECT_EQ((*nightly)->notes, std::nullopt);

    const auto seen = host.server.requests(stable_feed);
    // One request for each check, in the order of the calls; a retry or an extra probe would show
    // up here.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].query, "");
    EXPECT_EQ(seen[1].query, "channel=nightly");
    for (const auto& request : seen) {
        EXPECT_EQ(request.header("User-Agent"), "pelso-quota-updater/0.12.0");
        EXPECT_EQ(request.header("Accept"), "application/json");
    }
}

TEST_F(Check, FailsWithTheFacilitysText) {
    struct Case {
        const char* name;
        FakeResponse answer;
        std::string error;
    };
    // The texts are compared by their start, because the reader's own words may follow the
    // manifest prefix. The ftp address comes back without that prefix: the manifest itself was
    // readable, and the address was refused afterwards.
    for (const auto& c : std::vector<Case>{
             {"server error", {.status = 500, .body = "boom"}, "The update feed answered with status: `500 Internal Server Error`"},
             {"not found", {.status = 404}, "The update feed answered with status: `404 Not Found`"},
             {"not JSON", {.status = 200, .body = "<html>"},
              "The update feed's answer is not an update manifest: "},
             {"another kind of address",
              {.status = 200,
               .body = json::Value{{"version", "0.13.0"},
                                   {"url", "ftp://files.example/p"},
                                   {"signature", updater_test::base64("s")}}
                           .dump()},
              "The update feed named a download address that is not https."},
         }) {
        host.server.on("GET", stable_feed, c.answer);
        const auto found = updater::check_for_update(settings, UpdateChannel::Stable);
        ASSERT_FALSE(found) << c.name;
        EXPECT_TRUE(found.error().starts_with(c.error)) << c.name << ": " << found.error();
    }

    // Each copy changes one field of the fixture's settings, so the error can be traced to that
    // field.
    auto no_key = settings;
    no_key.public_key.clear();
    EXPECT_EQ(updater::check_for_update(no_key, UpdateChannel::Stable).error(), "This build has no update public key.");
    auto no_host = settings;
    no_host.host.clear();
    EXPECT_EQ(updater::check_for_update(no_host, UpdateChannel::Stable).error(),
              "This build has no update host, so it cannot check for updates.");
    // Nothing normally listens on port 1 of the loopback address, so the connection is refused at
    // once without leaving the machine. The rest of the message is the system's and is not
    // compared.
    auto closed = settings;
    closed.host = "http://127.0.0.1:1";
    EXPECT_TRUE(updater::check_for_update(closed, UpdateChannel::Stable).error().starts_with("The update check failed: "));
}

}  // namespace
