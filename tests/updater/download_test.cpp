/*
 * Fetches an update package from a fake HTTP server and checks the bytes that come back, the
 * events reported on the way and the error texts. A test registers an answer on the fixture's
 * server, calls download(), which empties the shared event list and refills it through the
 * callback, and then reads that list. The answer must therefore be registered before the call, and
 * the list describes the latest download alone.
 */
#include "updater/download.hpp"

#include "common/update_server.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::FakeResponse;
using updater::DownloadEvent;
using updater_test::chunked;

class Download : public updater_test::UpdateHostTest {
protected:
    const std::string package = updater_test::program("0.13.0");

    // The signature is made over the intact package whatever the path serves, so received bytes
    // can be checked against it with verify_package.
    updater::Update update(const std::string& path = "/packages/0.13.0") const {
        return updater::Update{"0.13.0", "0.12.0", std::nullopt, host.server.base_url() + path,
                               host.release_signature(package, "0.13.0")};
    }

    // Clearing first matters because tests call this in loops: events left from the case before
    // would spoil the checks on the first event, the last one and the count.
    Result<std::string> download(const updater::Update& of) {
        events.clear();
        return updater::download_package(settings, of, [this](const DownloadEvent& e) { events.push_back(e); });
    }

    std::vector<DownloadEvent> events;
};

TEST_F(Download, SendsStartedProgressAndFinishedInOrder) {
    struct Case {
        const char* name;
        FakeResponse answer;
        std::optional<std::uint64_t> content_length;
    };
    for (const auto& c : std::vector<Case>{
             {"with Content-Length", {.status = 200, .body = package}, package.size()},
             {"chunked, without Content-Length",
              {.status = 200, .body = chunked(package, 1000), .headers = {{"Transfer-Encoding", "chunked"}}},
              std::nullopt}}) {
        host.server.on("GET", "/packages/0.13.0", c.answer);
        const auto bytes = download(update());
        ASSERT_TRUE(bytes) << c.name << ": " << bytes.error();
        EXPECT_EQ(*bytes, package) << c.name;

        ASSERT_GE(events.size(), 3u) << c.name;
        EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started) << c.name;
        EXPECT_EQ(events.front().content_length, c.content_length) << c.name;
        EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished) << c.name;
        std::size_t received = 0;
        // Skips the first and the last event, so with the minimum of three exactly one Progress is
        // looked at.
        for (std::size_t i = 1; i + 1 < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, DownloadEvent::Kind::Progress) << c.name;
            EXPECT_GT(events[i].chunk_length, 0u) << c.name;
            received += events[i].chunk_length;
        }
        EXPECT_EQ(received, package.size()) << c.name;
        EXPECT_TRUE(updater::verify_package(settings, update(), *bytes)) << c.name;

        // The list can also hold the request of the case before, so the last one is taken.
        const auto seen = host.server.requests("/packages/0.13.0").back();
        EXPECT_EQ(seen.header("Accept"), "application/octet-stream");
        EXPECT_EQ(seen.header("User-Agent"), "pelso-quota-updater/0.12.0");
    }
}

// Without a body byte there is no first chunk, so neither Started nor Progress is sent. The
// download itself succeeds with an empty string, and it is the signature check that turns the
// result down.
TEST_F(Download, AnEmptyBodySendsOnlyFinished) {
    host.server.on("GET", "/packages/0.13.0", FakeResponse{.status = 200});
    const auto bytes = download(update());
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, "");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, DownloadEvent::Kind::Finished);
    EXPECT_EQ(updater::verify_package(settings, update(), *bytes).error(),
              "The update package does not match its signature.");
}

TEST_F(Download, FailsWithoutFinishedOnABadStatusOrABrokenBody) {
    host.server.on("GET", "/packages/0.13.0", FakeResponse{.status = 200, .body = package, .truncate = true});
    struct Case {
        const char* path;
        std::string error;
    };
    // No answer is registered for /packages/missing, which gives the 404. The second path answers
    // 200 and fails later, in the middle of the body.
    for (const auto& c : std::vector<Case>{
             {"/packages/missing", "Download request failed with status: `404 Not Found`"},
             {"/packages/0.13.0", "The update download broke off before the package was whole."}}) {
        const auto bytes = download(update(c.path));
        ASSERT_FALSE(bytes) << c.path;
        EXPECT_EQ(bytes.error(), c.error);
        // Started and Progress may well come before the break. Finished may not, so a listener can
        // take it to mean that the whole body arrived.
        for (const auto& e : events) EXPECT_NE(e.kind, DownloadEvent::Kind::Finished) << c.path;
    }
    // 599 has no standard reason phrase, so the text holds the bare number, unlike `404 Not Found`
    // above.
    host.server.on("GET", "/packages/teapot", FakeResponse{.status = 599});
    EXPECT_EQ(download(update("/packages/teapot")).error(), "Download request failed with status: `599`");
}

TEST_F(Download, RefusesAnAnnouncedLengthOverTheLimitBeforeTheBody) {
    struct Case {
        std::uint64_t announced;
        bool hang;  // wait for a body that never comes, instead of breaking off
        std::string error;
    };
    // A length exactly at the limit is accepted, so that download goes on to the body and fails on
    // the break instead. The last case, 2^40, would be cut to 0 in a 32-bit variable and slip
    // under the limit.
    for (const auto& c : std::vector<Case>{
             {updater::max_package_bytes, false, "The update download broke off before the package was whole."},
             // Only a refusal at the head answers before the stall limit.
             {updater::max_package_bytes + 1, true, "The update package is larger than 512 MiB."},
             {std::uint64_t{1} << 40, true, "The update package is larger than 512 MiB."}}) {
        // No body byte is ever sent.
        host.server.on("GET", "/packages/0.13.0",
                       FakeResponse{.status = 200,
                                    .headers = {{"Content-Length", std::to_string(c.announced)}},
                                    .hang = c.hang,
                                    .truncate = true});
        const auto bytes = download(update());
        ASSERT_FALSE(bytes) << c.announced;
        EXPECT_EQ(bytes.error(), c.error) << c.announced;
        // Holds for the accepted length too: a good head alone does not send Started, the first
        // body bytes do.
        EXPECT_TRUE(events.empty()) << c.announced;
    }
}

}  // namespace
