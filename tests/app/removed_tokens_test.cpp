// A connection removed while something saves its tokens keeps no file: the
// remove comes at the moment a save is about to write.
#include "app_fixture.hpp"
#include "common/instant_pacer.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using app_test::AppFixture;
using testing_support::FakeResponse;
using testing_support::SeenRequest;

namespace {

// The server below takes these canned bodies as 200 answers, so a test that wants a refusal has to
// put it in the body itself.
FakeResponse ok(std::string body) { return FakeResponse{.status = 200, .body = std::move(body)}; }

}  // namespace

// The sign-in runs to its end against the fake server, but the trigger deletes the row as soon as
// it is enabled. Finishing must still answer without an error, with no connection listed and no
// file written.
TEST(RemovedConnection, ASignInFinishingAsItsRowIsRemovedLeavesNoFile) {
    app::SetupOptions options = AppFixture::quiet_options();
    options.login_waits.pacer = std::make_shared<testing_support::InstantPacer>();
    AppFixture fixture(options);
    auto& server = fixture.server;
    server.on("POST", "/login/device/code",
              ok(R"({"device_code":"dc","user_code":"WDJB-MJHT","verification_uri":"https://github.com/login/device"})"));
    server.on("POST", "/login/oauth/access_token", ok(R"({"access_token":"gho_secret"})"));
    server.on("GET", "/user", ok(R"({"login":"octo"})"));
    {
        // The remove lands between the sign-in enabling its row and saving its tokens.
        auto connection = fixture.core->database.connection();
        ASSERT_TRUE(connection);
        // SQLite runs the trigger inside the UPDATE that sets enabled, so no other step of the
        // sign-in can come between enabling the row and losing it.
        ASSERT_TRUE(connection->execute("CREATE TRIGGER removed_meanwhile AFTER UPDATE OF enabled ON "
                                        "provider_connections BEGIN DELETE FROM provider_connections "
                                        "WHERE id = NEW.id; END"));
    }

    auto started = fixture.call("start_login", {{"provider", "copilot"}});
    ASSERT_TRUE(started) << started.error();
    auto finished = fixture.call("finish_login", {{"sessionId", (*started)["sessionId"]}, {"code", nullptr}});
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_TRUE((*finished)["connections"].empty());
    const auto folder = fixture.core->data_dir / "credentials";
    // Needed before the next line too: is_empty throws for a path that does not exist.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << "the save ran";
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(RemovedConnection, ARedemptionThatRenewsAsItsRowIsRemovedAndThenFailsLeavesNoFile) {
    AppFixture fixture;
    auto& server = fixture.server;
    const auto id = fixture.add_codex_with_reset_credit();
    const auto file = *credentials::path_for(fixture.core->data_dir, id);

    // The remove comes while the renewal's request is out, before its save.
    server.on("POST", "/oauth/token", [&](const SeenRequest&) {
        // The handler runs while use_reset_credit still waits for this answer, so the remove must
        // be able to complete during that call. The checks are EXPECT because ASSERT returns
        // nothing, which a lambda returning a response cannot do.
        const auto removed = fixture.call("remove_connection", {{"connectionId", id}});
        EXPECT_TRUE(removed) << removed.error();
        // The file is gone here, so one found at the end could only come from the renewal's save.
        EXPECT_FALSE(std::filesystem::exists(file));
        return ok(R"({"access_token":"fresh-secret","refresh_token":"r-2","expires_in":86400})");
    });
    // The refusal is the status in the body; the HTTP answer itself is a 200.
    server.on("POST", "/backend-api/wham/rate-limit-reset-credits/consume", ok(R"({"credit":{"status":"expired"}})"));

    const auto used = fixture.call("use_reset_credit", {{"connectionId", id}, {"creditId", "c1"}});
    ASSERT_FALSE(used);
    EXPECT_EQ(used.error(), "Codex did not accept the reset credit.");
    EXPECT_EQ(server.count("/oauth/token"), 1u);
    EXPECT_FALSE(std::filesystem::exists(file));
}
