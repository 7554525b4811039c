/*
 * Runs the update commands through the app's dispatcher against a local update host, and judges
 * them by their answers, their channel messages and the bytes of the executable on disk. An update
 * moves in steps: the host offers a release, `fetch_update` finds it, `download_update` reads and
 * verifies the package, and `install_update` writes it over the executable. The core holds the
 * found update and the downloaded package between these calls, so the tests depend on call order
 * and look at what drops either one. Held requests let a test act while a check or a download is
 * still running. A last test waits for the telemetry event of a channel change.
 */
#include "app_fixture.hpp"
#include "common/signing_key.hpp"
#include "common/update_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace {

using app_test::AppFixture;
using testing_support::FakeResponse;
using updater_test::program;
using updater_test::read_file;

// The id inside `__channel__` comes back in the event name: messages for this argument are
// recorded under `__channel__:progress-1`, the name `progress()` filters by. Change one and the
// other has to follow.
const json::Value on_event = {{"onEvent", {{"__channel__", "progress-1"}}}};

// A success becomes a fixed text, so a test can compare against an expected error in one line
// without asking a successful result for its error.
std::string error_of(const Result<json::Ordered>& result) { return result ? "(no error)" : result.error(); }

// The core with its update host on the fixture's server, trusting the test's
// key and replacing a copy of an executable in a temporary folder.
class UpdateCommands : public ::testing::Test {
protected:
    // Members are built in the order they are declared, and the later ones need the earlier:
    // `options()` reads `key` and `executable` while `fixture` is being made, and `host` takes the
    // fixture's server and the key. Moving `fixture` up would have it read members that do not
    // exist yet.
    testing_support::TempDir dir;
    std::filesystem::path executable = make_executable(dir / "bin");
    updater_test::SigningKey key{dir / "signing"};
    AppFixture fixture{options()};
    updater_test::UpdateServer host{fixture.server, key};
    const std::string package = program("0.13.0");

    // Static because it runs while the test object is still under construction. The copy gives
    // `install_update` a real program to replace, and `/bin/true` remains as the reference for
    // "nothing was installed". Without an overwrite option `copy_file` throws if the target
    // exists, so this works once per folder.
    static std::filesystem::path make_executable(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file("/bin/true", folder / "pelso-quota");
        return folder / "pelso-quota";
    }

    // Called from the initializer of `fixture`, so it may use just the members declared above that
    // one.
    app::SetupOptions options() const {
        auto options = AppFixture::quiet_options();
        options.update_public_key = key.public_key_setting();
        options.update_executable = executable;
        return options;
    }

    // A command whose request to `path` is held back until `finish`, started
    // and seen at the host; the host then gives `response`.
    struct HeldCall {
        // Setting this lets the host's handler answer. If a test returns early and the call is
        // destroyed unfinished, the promise is abandoned, which also makes the shared future ready
        // and ends the handler's wait.
        std::promise<void> release;
        std::future<Result<json::Ordered>> answer;

        // May be called once for a held call, as a promise throws when it is set a second time.
        // After 30 seconds without an answer the caller gets a failed result instead of a test
        // that hangs.
        Result<json::Ordered> finish() {
            release.set_value();
            if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
                return fail("the command did not end");
            return answer.get();
        }
    };

    // The order matters: the held route is set before the command is dispatched, or the request
    // could be answered by the route that was there before.
    HeldCall start_held(const std::string& command, const json::Value& args, const std::string& path,
                        FakeResponse response) {
        HeldCall held;
        // A plain future can be moved but not copied. The shared one can be captured by value in a
        // handler that may itself be copied, and several waits on it are allowed.
        auto released = held.release.get_future().share();
        // Earlier requests to the same path must not pass for this one. If the path was asked once
        // before, `before` is 1 and the loop below waits for the count to leave 1.
        const auto before = host.server.count(path);
        host.server.on("GET", path, [released, response](const testing_support::SeenRequest&) {
            released.wait();
            return response;
        });
        // The command ends after this function has returned, so the promise must outlive it. The
        // callback shares ownership, which also keeps the lambda copyable although a promise is
        // not.
        auto answer = std::make_shared<std::promise<Result<json::Ordered>>>();
        held.answer = answer->get_future();
        app::dispatch(fixture.desktop(), command, args,
                      [answer](Result<json::Ordered> result) { answer->set_value(std::move(result)); });
        // Returning once the host has counted the request makes sure that what the test does next
        // falls in the middle of the command. The deadline bounds the wait when no request comes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (host.server.count(path) == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return held;
    }

    // Takes the place of the package route that `offer` set up, so the offer has to come first.
    // Once released, the host sends the whole package with status 200.
    HeldCall start_held_download() {
        return start_held("download_update", on_event, "/packages/0.13.0", FakeResponse{.status = 200, .body = package});
    }

    // The messages of the download's channel, in the order the page got them.
    std::vector<json::Ordered> progress() const {
        std::vector<json::Ordered> messages;
        // Lines without an `event` field yield the empty default and are skipped. Messages add up
        // over the whole life of the fixture, so a test with several rounds must allow for those
        // of earlier rounds.
        for (const auto& line : fixture.recorded())
            if (line.value("event", "") == "__channel__:progress-1") messages.push_back(line["payload"]);
        return messages;
    }
};

// The second check answers null, which is a success and not an error. That answer also clears what
// the first check and download left behind.
TEST_F(UpdateCommands, NoUpdateOfferedAnswersNullAndDropsADownloadedPackage) {
    host.offer("0.13.0", package);
    ASSERT_TRUE(fixture.call("fetch_update"));
    ASSERT_TRUE(fixture.call("download_update", on_event));

    host.offer_nothing();
    const auto found = fixture.call("fetch_update");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, nullptr);
    // The package had been downloaded and verified before, so this error can come just from the
    // empty check having dropped it.
    EXPECT_EQ(error_of(fixture.call("install_update")), "There is no downloaded update to install.");
    EXPECT_EQ(read_file(executable), read_file("/bin/true"));
}

// Goes through the whole path twice on one fixture, once with a known and once with an unknown
// package size. What the first round leaves behind therefore has to be reset or counted out in the
// second.
TEST_F(UpdateCommands, AnOfferedUpdateDownloadsWithProgressVerifiesAndInstalls) {
    struct Case {
        const char* name;
        FakeResponse package_answer;
        // A JSON value and not a number, because the `Started` message carries null when the host
        // does not announce a length.
        json::Ordered content_length;
    };
    const auto chunked = updater_test::chunked(package, 4096);
    for (const auto& c : std::vector<Case>{
             {"with Content-Length", {.status = 200, .body = package}, package.size()},
             {"without Content-Length",
              {.status = 200, .body = chunked, .headers = {{"Transfer-Encoding", "chunked"}}},
              nullptr}}) {
        // The first round has replaced the executable with the package. Without this reset the
        // comparison after the second install would hold even if that install wrote nothing.
        std::filesystem::copy_file("/bin/true", executable, std::filesystem::copy_options::overwrite_existing);
        const auto before = progress().size();
        host.offer("0.13.0", package, "Faster refreshes");
        // Set after the offer, so that this case's answer is the one given for the package path.
        host.server.on("GET", "/packages/0.13.0", c.package_answer);

        const auto found = fixture.call("fetch_update");
        ASSERT_TRUE(found) << c.name << ": " << found.error();
        EXPECT_EQ(*found, json::Ordered::parse(R"({"version":"0.13.0","currentVersion":"0.12.0","body":"Faster refreshes"})"))
            << c.name;

        const auto downloaded = fixture.call("download_update", on_event);
        ASSERT_TRUE(downloaded) << c.name << ": " << downloaded.error();
        EXPECT_EQ(*downloaded, nullptr);
        auto messages = progress();
        // Cuts off the messages of earlier rounds. If the first round left 5, `before` is 5 in the
        // second and the list starts at its own `Started`.
        messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(before));
        // The least a download with a body can report is `Started`, one `Progress` and `Finished`.
        // The check stops the test before `front` and `back` could be used on an empty list.
        ASSERT_GE(messages.size(), 3u) << c.name;
        EXPECT_EQ(messages.front(), (json::Ordered{{"event", "Started"}, {"data", {{"contentLength", c.content_length}}}}))
            << c.name;
        EXPECT_EQ(messages.back(), json::Ordered({{"event", "Finished"}})) << c.name;
        std::size_t received = 0;
        // Visits what lies between the first and the last message: of 5 messages, those at 1, 2
        // and 3. How many there are depends on how the bytes arrive, so the sum is checked and not
        // the count.
        for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
            ASSERT_EQ(messages[i]["event"], "Progress") << c.name;
            received += messages[i]["data"]["chunkLength"].get<std::size_t>();
        }
        // Holds for the chunked answer too: progress counts the bytes of the package, without the
        // chunk sizes and line ends sent around them.
        EXPECT_EQ(received, package.size()) << c.name;

        const auto installed = fixture.call("install_update");
        ASSERT_TRUE(installed) << c.name << ": " << installed.error();
        EXPECT_EQ(*installed, nullptr);
        EXPECT_EQ(read_file(executable), package) << c.name;
        // A successful install uses the package up, so a second one has nothing to work with.
        EXPECT_EQ(error_of(fixture.call("install_update")), "There is no downloaded update to install.") << c.name;
    }
}

// In each case the check for updates succeeds and the download is what refuses, so `fetch_update`
// passes on a signature without judging it. The cases share one fixture, and each begins with a
// new offer and a new check.
TEST_F(UpdateCommands, APackageThatFailsVerificationIsNeverKeptOrInstalled) {
    // A separate folder keeps this key pair apart from the one the core trusts.
    updater_test::SigningKey stranger(dir / "stranger");
    std::string changed = package;
    // Flipping the lowest bit always gives a different byte, for example 0x40 becomes 0x41. The
    // signature is then made for `changed` while `package` is served, so the two differ in a
    // single bit. The package has to be longer than 100 bytes.
    changed[100] = static_cast<char>(changed[100] ^ 1);
    // Signed with the right key for the right release, so that it passes both of those checks and
    // is refused for not being a program of this system.
    const std::string script = "#!/bin/sh\nexit 0\n";
    const std::string older = program("0.11.0");
    const std::string refused_release = "The update package is signed for another release than the feed offers.";
    struct Case {
        const char* name;
        std::string package;
        std::string signature;
        std::string error;
    };
    // Each row gets one thing wrong and keeps the rest right, so that the expected error can be
    // tied to one check. The stranger's signature, for instance, carries the correct release
    // comment, and the last comment differs from an accepted one just by a trailing ` x`.
    for (const auto& c : std::vector<Case>{
             {"one byte changed", package, host.release_signature(changed, "0.13.0"),
              "The update package does not match its signature."},
             {"signed by another key", package, stranger.sign(package, false, "pelso-quota 0.13.0 stable"),
              "The update is signed with another key than this build trusts."},
             // An old release and its genuine signature, offered under a newer version.
             {"an older release replayed as newer", older, host.release_signature(older, "0.11.0"), refused_release},
             {"the nightly build on the stable feed", package, host.release_signature(package, "0.13.0", "nightly"),
              refused_release},
             {"a comment that names no release", package, key.sign(package), refused_release},
             {"more than the release in the comment", package, key.sign(package, false, "pelso-quota 0.13.0 stable x"),
              refused_release},
             {"signed, but not a program for this machine", script, host.release_signature(script, "0.13.0"),
              "The update package is not a program for this system."}}) {
        // The version is 0.13.0 in all rows, also for the package built as 0.11.0. A genuine
        // signature for 0.11.0 is thus held against the offered version.
        host.offer_signed("0.13.0", c.package, c.signature);
        ASSERT_TRUE(fixture.call("fetch_update")) << c.name;
        EXPECT_EQ(error_of(fixture.call("download_update", on_event)), c.error) << c.name;
        // Reported as finished, then refused: the bytes are gone, the update stays for another try.
        EXPECT_EQ(progress().back(), json::Ordered({{"event", "Finished"}})) << c.name;
        EXPECT_EQ(error_of(fixture.call("install_update")), "There is no downloaded update to install.") << c.name;
        // Comparing inside `EXPECT_TRUE` keeps a failure from printing the contents of two
        // binaries.
        EXPECT_TRUE(read_file(executable) == read_file("/bin/true")) << c.name << ": the running version stays";
    }
}

// The channel is switched before the check, since a switch drops what was found. The program is
// the one the other tests use; the release named by the feed and the signature is what differs.
// The row for the nightly build in the test above is the counterpart, where the same kind of
// signature is refused on the stable feed.
TEST_F(UpdateCommands, ANightlyPackageIsVerifiedAgainstTheNightlyChannel) {
    ASSERT_TRUE(fixture.call("set_update_channel", {{"channel", "nightly"}}));
    host.offer_signed("0.13.0-nightly.4", package, host.release_signature(package, "0.13.0-nightly.4", "nightly"));
    ASSERT_TRUE(fixture.call("fetch_update"));
    const auto downloaded = fixture.call("download_update", on_event);
    ASSERT_TRUE(downloaded) << downloaded.error();
    ASSERT_TRUE(fixture.call("install_update"));
    EXPECT_EQ(read_file(executable), package);
}

TEST_F(UpdateCommands, AFailedDownloadKeepsTheUpdateForAnotherTry) {
    host.offer("0.13.0", package);
    // Replaces the package route after the offer, so the check still finds the update and just the
    // download fails.
    host.server.on("GET", "/packages/0.13.0", FakeResponse{.status = 404});
    ASSERT_TRUE(fixture.call("fetch_update"));
    const auto failed = error_of(fixture.call("download_update", on_event));
    EXPECT_EQ(failed, "Download request failed with status: `404 Not Found`");
    EXPECT_TRUE(progress().empty()) << "no body, no event";

    // There is no new `fetch_update` before the retry. It can succeed only because the failed
    // download left the found update in place.
    host.serve_package("0.13.0", package);
    const auto retried = fixture.call("download_update", on_event);
    ASSERT_TRUE(retried) << retried.error();
    ASSERT_TRUE(fixture.call("install_update"));
    EXPECT_EQ(read_file(executable), package);
}

// A running download takes the found update out of the shared state and returns it with the
// package at the end. In between, other commands see neither an update nor a package.
TEST_F(UpdateCommands, ASecondDownloadWhileOneRunsFindsNothingToDownload) {
    host.offer("0.13.0", package);
    ASSERT_TRUE(fixture.call("fetch_update"));
    auto first = start_held_download();

    // Both calls are answered while the first download is still held, so they do not wait for it.
    // The failed install does not harm that download either: its package is installed below.
    EXPECT_EQ(error_of(fixture.call("download_update", on_event)), "There is no update to download.");
    EXPECT_EQ(error_of(fixture.call("install_update")), "There is no downloaded update to install.");
    const auto done = first.finish();
    ASSERT_TRUE(done) << done.error();
    ASSERT_TRUE(fixture.call("install_update")) << "the first download put its update back with the package";
    EXPECT_EQ(read_file(executable), package);
}

// The change comes while the package request is held at the host, so the download ends after the
// channel it belongs to has been left.
TEST_F(UpdateCommands, AChannelChangeDuringADownloadKeepsTheOldChannelsPackageOut) {
    host.offer("0.13.0", package);
    ASSERT_TRUE(fixture.call("fetch_update"));
    auto download = start_held_download();

    ASSERT_TRUE(fixture.call("set_update_channel", {{"channel", "nightly"}}));
    const auto done = download.finish();
    // The download itself is not turned into an error. It ends as a success and its package is
    // simply not kept, which the install then shows.
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(error_of(fixture.call("install_update")), "There is no downloaded update to install.");
    EXPECT_NE(read_file(executable), package);
}

TEST_F(UpdateCommands, AChannelChangeDuringACheckKeepsTheOldChannelsUpdateOut) {
    host.offer("0.13.0", package);
    // Built by hand because `start_held` puts its own answer on the feed's path, in place of the
    // one from `offer`. It has to be a valid offer, or a null answer would prove nothing about the
    // channel change.
    const auto manifest = host.manifest("0.13.0", host.release_signature(package, "0.13.0"), "Fixes");
    auto check =
        start_held("fetch_update", json::Value::object(), updater_test::stable_feed, FakeResponse{.status = 200, .body = manifest});

    ASSERT_TRUE(fixture.call("set_update_channel", {{"channel", "nightly"}}));
    const auto found = check.finish();
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, nullptr) << "the stable feed's answer came after the change";
    EXPECT_EQ(error_of(fixture.call("download_update", on_event)), "There is no update to download.");
    EXPECT_EQ(error_of(fixture.call("install_update")), "There is no downloaded update to install.");
    // The refusal came before any request for the package was made.
    EXPECT_EQ(host.server.count("/packages/0.13.0"), 0u);
}

// Starts from a core that has found nothing, then tries to install what was found but not
// downloaded.
TEST_F(UpdateCommands, EachStepNeedsTheOneBefore) {
    EXPECT_EQ(error_of(fixture.call("download_update", on_event)), "There is no update to download.");
    EXPECT_TRUE(progress().empty());

    // An offer without notes leaves `body` out of the answer altogether, where an empty or null
    // field would also have been possible.
    host.offer("0.13.0", package, std::nullopt);
    const auto found = fixture.call("fetch_update");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, json::Ordered::parse(R"({"version":"0.13.0","currentVersion":"0.12.0"})")) << "no notes, no body";
    EXPECT_EQ(error_of(fixture.call("install_update")), "There is no downloaded update to install.");
    // The failed install dropped the update too: a new check is needed.
    EXPECT_EQ(error_of(fixture.call("download_update", on_event)), "There is no update to download.");
    EXPECT_EQ(host.server.count("/packages/0.13.0"), 0u);

    // No update is waiting at this point, yet the error is about the argument: arguments are
    // checked before the state is looked at.
    EXPECT_EQ(error_of(fixture.call("download_update")), "command download_update missing required key onEvent");
    // The id alone is not enough. The value has to be an object holding it under `__channel__`, as
    // in `on_event`.
    EXPECT_EQ(error_of(fixture.call("download_update", {{"onEvent", "progress-1"}})),
              "invalid args `onEvent` for command `download_update`: expected a channel");
}

TEST_F(UpdateCommands, SwitchingTheChannelDropsWhatWasFound) {
    host.offer("0.13.0", package);
    ASSERT_TRUE(fixture.call("fetch_update"));
    ASSERT_TRUE(fixture.call("download_update", on_event));
    // Taken after the download, so that its own events do not count towards the growth expected
    // from the switch.
    const auto events_before = fixture.events();

    const auto switched = fixture.call("set_update_channel", {{"channel", "nightly"}});
    ASSERT_TRUE(switched) << switched.error();
    EXPECT_EQ((*switched)["settings"]["updateChannel"], "nightly");
    EXPECT_GT(fixture.events(), events_before) << "the state was published";
    EXPECT_EQ(error_of(fixture.call("install_update")), "There is no downloaded update to install.");

    // A found but not downloaded update goes too, and the next check asks the nightly feed.
    host.offer_nothing();
    ASSERT_TRUE(fixture.call("fetch_update"));
    // Both channels ask the same path and differ in the query alone: `channel=nightly` for one and
    // an empty query for the other, as the last check below shows.
    EXPECT_EQ(host.server.requests(updater_test::stable_feed).back().query, "channel=nightly");
    // This offer is found but never downloaded, so it does not matter which channel its signature
    // names.
    host.offer("0.13.0", package);
    ASSERT_TRUE(fixture.call("fetch_update"));
    ASSERT_TRUE(fixture.call("set_update_channel", {{"channel", "stable"}}));
    EXPECT_EQ(error_of(fixture.call("download_update", on_event)), "There is no update to download.");
    ASSERT_TRUE(fixture.call("fetch_update"));
    EXPECT_EQ(host.server.requests(updater_test::stable_feed).back().query, "");

    EXPECT_EQ(error_of(fixture.call("set_update_channel", {{"channel", "beta"}})),
              "invalid args `channel` for command `set_update_channel`: unknown variant `beta`, expected `stable` or "
              "`nightly`");
    // Read from the store and not from a command's answer, to show that the refused value did not
    // replace the one saved before.
    EXPECT_EQ(fixture.core->database.settings()->update_channel, model::UpdateChannel::Stable);
}

}  // namespace

namespace {

// Uses a fixture of its own, since the telemetry key has to be in the options before the core
// starts.
TEST(UpdateChannel, TheChangeIsReportedWithTheNewChannel) {
    app::SetupOptions options = AppFixture::quiet_options();
    options.telemetry_key = "phc_test";
    AppFixture fixture(options);
    fixture.server.on("POST", "/i/v0/e/", FakeResponse{.status = 200});
    ASSERT_TRUE(fixture.call("set_update_channel", {{"channel", "nightly"}}));

    // Sent by a detached task, after the start-up events.
    std::optional<json::Value> change;
    // Looks through all requests again in each round, 20 ms apart, until the event is there or 20
    // seconds have passed. Start-up events reach the same path, so the event's name decides and
    // not its position.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !change && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        for (const auto& seen : fixture.server.requests("/i/v0/e/"))
            if (auto body = json::Value::parse(seen.body); body["event"] == "setting_changed") change = body;
    }
    // Ends the test if the event never came, as the lines below read through the optional.
    ASSERT_TRUE(change);
    EXPECT_EQ((*change)["properties"]["setting"], "update_channel");
    EXPECT_EQ((*change)["properties"]["value"], "nightly");
}

}  // namespace
