/*
 * Starts the app on data folders and program folders prepared in advance and checks what setup
 * deletes, keeps, reports or refuses. Most tests write their leftovers through the fixture's
 * callback, which gets the data folder before setup runs, so by the time the fixture exists the
 * cleanup is done and only the result is left to check. The last test runs setup by hand, because
 * it needs several app instances on one folder. Files that must go are placed next to close
 * neighbours that must stay, so a rule that matches too much fails as well.
 */
#include "app_fixture.hpp"
#include "credentials/private_file.hpp"
#include "updater/install_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using app_test::AppFixture;
namespace fs = std::filesystem;

namespace {

// A store an earlier run left, holding these connections.
void store_connections(const fs::path& data_dir, const std::vector<model::NewConnection>& connections) {
    // ASSERT leaves only the function it stands in, so a failure here ends this helper and not the
    // test that called it. It also needs a function returning void.
    auto database = db::Database::open(data_dir / app::database_file_name);
    ASSERT_TRUE(database) << database.error();
    ASSERT_TRUE(database->upsert_connections(connections));
}

}  // namespace

TEST(Setup, RemovesTheTemporaryFilesOfKilledSavesAndKeepsTheRest) {
    // Declared outside the callback because the data folder is known only inside it, while the
    // checks come after the fixture is built.
    fs::path credentials_file, leftover, other;
    AppFixture fixture(AppFixture::quiet_options(), [&](const fs::path& data_dir) {
        store_connections(data_dir, {model::NewConnection{"c1", model::Provider::Codex, "Codex", "oauth/codex/a"}});
        const fs::path folder = data_dir / "credentials";
        fs::create_directories(folder);
        credentials_file = folder / "c1.json";
        leftover = credentials::temporary_path(credentials_file);  // as a save killed before its rename leaves it
        other = folder / "notes.txt";
        // All three files get the same content, so only their names can decide which is removed.
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before setup looks at them.
        for (const fs::path& path : {credentials_file, leftover, other}) std::ofstream(path) << R"({"access_token":"t"})";
    });
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(other));
    // Loading goes further than checking that the file exists: its token must still be readable
    // after the cleanup.
    auto loaded = credentials::load(fixture.core->data_dir, "c1");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->access_token.reveal(), "t");
}

TEST(Setup, DeletesTheCredentialsOfConnectionsWithNoRowAndNothingElse) {
    fs::path folder;
    AppFixture fixture(AppFixture::quiet_options(), [&](const fs::path& data_dir) {
        // One connection of ours, one of a newer version's provider.
        store_connections(data_dir,
                          {model::NewConnection{"stored", model::Provider::Codex, "Codex", "oauth/codex/a"},
                           model::NewConnection{"newer", model::Provider::Claude, "Windsurf", "oauth/windsurf/a"}});
        auto connection = db::Database::open(data_dir / app::database_file_name)->connection();
        ASSERT_TRUE(connection);
        // The provider enum cannot express this text, so the row is stored as Claude first and
        // then changed with SQL. Its file must stay because the row exists, even though this
        // version does not know the provider.
        ASSERT_TRUE(connection->execute("UPDATE provider_connections SET provider = 'windsurf' WHERE id = 'newer'"));
        folder = data_dir / "credentials";
        fs::create_directories(folder);
        // Only removed.json is the credentials file of an id without a row. The .bak file starts
        // with the same name but has another ending, and notes.txt has nothing to do with a
        // connection.
        for (const char* name : {"stored.json", "newer.json", "removed.json", "notes.txt", "removed.json.bak"})
            std::ofstream(folder / name) << R"({"access_token":"t"})";
    });
    EXPECT_FALSE(fs::exists(folder / "removed.json"));
    for (const char* kept : {"stored.json", "newer.json", "notes.txt", "removed.json.bak"})
        EXPECT_TRUE(fs::exists(folder / kept)) << kept;
    auto loaded = credentials::load(fixture.core->data_dir, "stored");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->access_token.reveal(), "t");
}

// Lays out files that look more or less like an install's temporary file and checks that setup
// removes exactly those with the right name and the right type.
TEST(Setup, RemovesTheTemporaryFileOfAKilledInstallAndNothingElse) {
    testing_support::TempDir dir;
    const fs::path folder = dir / "bin";
    fs::create_directories(folder);
    const fs::path executable = folder / "pelso-quota";
    std::ofstream(executable) << "program";
    // The running program as a link to the installed file: installs write beside the file.
    const fs::path link = dir / "pelso-quota-link";
    fs::create_symlink(executable, link);

    struct Entry {
        // A row is one entry beside the program: its name, what it is on disk, and whether setup
        // is expected to remove it.
        std::string name;
        enum Kind { File, Link, Folder } kind;
        bool removed;
    };
    // A match is a dot, the program's name, ".update-" and exactly six letters or digits. So
    // a1B2c3 goes, while a1B2c is too short, a1B2c3d too long, and a1B2c- and a1B2.3 hold a wrong
    // character. The last two names would match, but they are a link and a folder, and only
    // regular files are removed.
    const std::vector<Entry> entries{
        {".pelso-quota.update-a1B2c3", Entry::File, true},
        {".pelso-quota.update-ZZZZZZ", Entry::File, true},
        {".pelso-quota.update-a1B2c", Entry::File, false},
        {".pelso-quota.update-a1B2c3d", Entry::File, false},
        {".pelso-quota.update-a1B2c-", Entry::File, false},
        {".pelso-quota.update-a1B2.3", Entry::File, false},
        {"pelso-quota.update-a1B2c3", Entry::File, false},
        {".other.update-a1B2c3", Entry::File, false},
        {".pelso-quota.update-L1nk00", Entry::Link, false},
        {".pelso-quota.update-D1r000", Entry::Folder, false},
    };
    const fs::path outside = dir / "kept.txt";
    std::ofstream(outside) << "kept";
    for (const auto& e : entries) {
        const fs::path path = folder / e.name;
        if (e.kind == Entry::File) std::ofstream(path) << "half a program";
        if (e.kind == Entry::Link) fs::create_symlink(outside, path);
        if (e.kind == Entry::Folder) {
            fs::create_directories(path);
            // The folder is not empty, so the check at the end can tell whether its content
            // survived too.
            std::ofstream(path / "inside") << "kept";
        }
    }

    auto options = AppFixture::quiet_options();
    // Setup is given the link, yet the leftovers lie in the folder of its target, so it has to
    // resolve the link before it looks for them.
    options.update_executable = link;
    AppFixture fixture(options);
    for (const auto& e : entries)
        EXPECT_EQ(!fs::exists(fs::symlink_status(folder / e.name)), e.removed) << e.name;
    EXPECT_TRUE(fs::exists(executable));
    EXPECT_TRUE(fs::exists(outside)) << "a link's target stays";
    EXPECT_TRUE(fs::exists(folder / ".pelso-quota.update-D1r000" / "inside"));
}

// The event must carry the provider texts as the rows hold them, not only those the enum knows, so
// each case rewrites its rows with SQL before setup reads them.
TEST(Setup, ReportsTheProvidersOfTheRowsAsStored) {
    struct Case {
        const char* name;
        std::vector<std::string> stored;  // each row's provider text, as a newer version may write it
        json::Value providers;
    };
    for (const auto& c : std::vector<Case>{
             {"only a provider this version does not know", {"windsurf"}, {"windsurf"}},
             {"known and unknown, each once, sorted", {"windsurf", "codex", "codex"}, {"codex", "windsurf"}},
         }) {
        SCOPED_TRACE(c.name);
        auto options = AppFixture::quiet_options();
        // The test reads the app_opened event, so telemetry needs a key here.
        options.telemetry_key = "phc_test";
        AppFixture fixture(options, [&](const fs::path& data_dir) {
            fs::create_directories(data_dir);
            auto database = db::Database::open(data_dir / app::database_file_name);
            ASSERT_TRUE(database) << database.error();
            for (std::size_t i = 0; i < c.stored.size(); ++i) {
                const std::string id = "c" + std::to_string(i);
                // Every row goes in as Claude, since the typed call takes only known providers;
                // the UPDATE below then puts in the wanted text. Claude must not show up in the
                // result.
                ASSERT_TRUE(database->upsert_connections({{id, model::Provider::Claude, "A", id, std::nullopt}}));
                auto connection = database->connection();
                ASSERT_TRUE(connection);
                ASSERT_TRUE(connection->execute("UPDATE provider_connections SET provider = '" + c.stored[i] +
                                                "' WHERE id = '" + id + "'"));
            }
        });
        const auto opened = fixture.sent_event("app_opened");
        ASSERT_TRUE(opened);
        // Rows are counted one by one while providers are listed once: windsurf, codex, codex
        // gives 3 connections but 2 providers.
        EXPECT_EQ((*opened)["properties"]["connections"], c.stored.size());
        EXPECT_EQ((*opened)["properties"]["providers"], c.providers);
    }
}

// Whether the file may be deleted depends on whether its install still holds it. The same file is
// met twice by a starting app: first held open, then closed.
TEST(Setup, LeavesTheFileOfAnInstallStillRunningBesideTheProgram) {
    testing_support::TempDir dir;
    const fs::path executable = dir / "pelso-quota";
    std::ofstream(executable) << "program";
    auto options = AppFixture::quiet_options();
    options.update_executable = executable;

    // The instance of another data folder is writing its update now.
    auto installing = updater::create_install_file(executable);
    ASSERT_TRUE(installing) << installing.error();
    // Kept apart because the path is still needed after the install's file is closed.
    const fs::path file = installing->path;
    { AppFixture starting(options); }
    EXPECT_TRUE(fs::exists(file)) << "a running install's file";

    // Killed before its rename: the file is left, unlocked.
    ASSERT_EQ(installing->file.close(), 0);
    { AppFixture starting(options); }
    EXPECT_FALSE(fs::exists(file)) << "an abandoned install's file";
    EXPECT_TRUE(fs::exists(executable));
}

// The second start must be refused before any cleanup runs, as the first instance's unfinished
// save looks just like a leftover.
TEST(Setup, ASecondInstanceOnTheSameDataFolderStopsHavingTouchedNothing) {
    testing_support::TempDir dir;
    const fs::path data_dir = dir / "data";
    const auto start = [&](desktop::headless::HeadlessApp& desktop) {
        return app::run_setup(desktop, AppFixture::quiet_options());
    };
    // Held by pointer so that the first instance can be destroyed in the middle of the test, which
    // is what frees the folder for the third.
    auto first = std::make_unique<desktop::headless::HeadlessApp>(
        desktop::headless::Options{.data_dir = data_dir}, nullptr);
    ASSERT_TRUE(start(*first));
    // The first instance is renewing a token right now.
    const fs::path saving = credentials::temporary_path(data_dir / "credentials" / "c1.json");
    fs::create_directories(saving.parent_path());
    std::ofstream(saving) << R"({"access_token":"new"})";

    desktop::headless::HeadlessApp second({.data_dir = data_dir}, nullptr);
    const auto refused = start(second);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "Pelso AI Quota Tracker is already running for this data folder.");
    const auto notice = app::setup_failure_notice(refused.error());
    EXPECT_EQ(notice.details,
              "Pelso AI Quota Tracker is already running for this data folder.\n\nFolder: " + data_dir.string());
    EXPECT_TRUE(fs::exists(saving)) << "the first instance's save is left alone";
    // The refused app holds no core, so unlike the other two it has no runtime to shut down.
    EXPECT_FALSE(second.state<app::Core>());

    // Once the first has ended, the folder is free again.
    first->state<app::Core>()->runtime.shutdown(std::chrono::seconds(5));
    first.reset();
    desktop::headless::HeadlessApp third({.data_dir = data_dir}, nullptr);
    ASSERT_TRUE(start(third));
    // The same file now goes, which shows that it was the refusal that kept it before, and not its
    // name.
    EXPECT_FALSE(fs::exists(saving)) << "now a leftover of a killed save";
    third.state<app::Core>()->runtime.shutdown(std::chrono::seconds(5));
}
