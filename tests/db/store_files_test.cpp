// The data folder and the store's files are owner-only whatever the umask,
// and a link planted in the store's place is never followed.
#include "common/file_mode.hpp"
#include "db/store_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace db_testing;
using testing_support::ScopedUmask;
namespace fs = std::filesystem;

namespace {

// Reads in binary mode, so the comparison sees the bytes as they are.
std::string contents(const fs::path& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

}  // namespace

TEST(StoreFiles, FolderStoreAndItsCompanionsAreOwnerOnlyWhateverTheUmask) {
    // Mask 000 strips no permission bits and 022 leaves group and others their read access, so
    // neither would produce 0700 or 0600 by itself.
    for (const mode_t mask : {mode_t{000}, mode_t{022}}) {
        testing_support::TempDir dir;
        // Neither "made" nor "data" exists yet. Opening the store has to create both levels, and
        // both are checked below.
        const auto path = dir / "made/data/pelso-quota.sqlite3";
        // Set before the open, because a umask acts at the moment a file or folder is created.
        ScopedUmask umask(mask);
        auto database = open_database(path);
        // While a connection writes, the -wal and -shm files exist.
        auto c = connect(database);
        // The connection stays open while the modes are read; closing the last one would normally
        // let SQLite remove the companion files.
        ASSERT_TRUE(c.execute("INSERT INTO settings(key, value) VALUES ('k', 'v')"));
        for (const fs::path& folder : {dir / "made", dir / "made/data"})
            EXPECT_EQ(testing_support::file_mode(folder), 0700u) << folder << " under umask " << mask;
        for (const char* name : {"pelso-quota.sqlite3", "pelso-quota.sqlite3-wal", "pelso-quota.sqlite3-shm"})
            EXPECT_EQ(testing_support::file_mode(dir / "made/data" / name), 0600u) << name << " under umask " << mask;
    }
}

TEST(StoreFiles, AFolderAndFilesFoundWiderAreNarrowed) {
    testing_support::TempDir dir;
    const auto folder = dir / "data";
    const auto path = folder / "pelso-quota.sqlite3";
    {
        ScopedUmask umask(000);
        // Only creates the store; the returned database is dropped at once, before the modes are
        // widened.
        open_database(path);
        // What an earlier version left under umask 022 or 000.
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
        // Creates empty companions in case SQLite has removed its own, so that the next open finds
        // some already in place.
        std::ofstream(path.string() + "-wal");
        std::ofstream(path.string() + "-shm");
        fs::permissions(path.string() + "-wal", fs::perms::all);
    }
    // Guards the setup: without a folder that really is 0755, the later check for 0700 would prove
    // nothing.
    ASSERT_EQ(testing_support::file_mode(folder), 0755u);
    // 0750 differs from 0700, so narrowing the parent folder by mistake would be noticed.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    open_database(path);
    EXPECT_EQ(testing_support::file_mode(folder), 0700u);
    EXPECT_EQ(testing_support::file_mode(path), 0600u);
    // SQLite removes them when its last connection closes; while they are there they are narrowed.
    for (const char* companion : {"-wal", "-shm"})
        if (fs::exists(path.string() + companion)) {
            EXPECT_EQ(testing_support::file_mode(path.string() + companion), 0600u) << companion;
        }
    EXPECT_EQ(testing_support::file_mode(dir.path()), 0750u) << "the folders above are left alone";
}

TEST(StoreFiles, ALinkPlantedInTheStoresPlaceIsNotFollowed) {
    // The system's own text for ELOOP, taken from the standard library so that the test doesn't
    // depend on one platform's wording.
    const std::string loop = std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
    // Plants one link per round in a fresh folder. In the -wal and -shm rounds the store file
    // itself doesn't exist, so the open must refuse because of the companion alone.
    for (const char* planted : {"pelso-quota.sqlite3", "pelso-quota.sqlite3-wal", "pelso-quota.sqlite3-shm"}) {
        testing_support::TempDir dir;
        const auto folder = dir / "data";
        fs::create_directories(folder);
        const auto elsewhere = dir / "elsewhere";
        std::ofstream(elsewhere) << "another user's file";
        // 0604 is deliberately not 0600: a mode change made through the link would show up in the
        // last check.
        fs::permissions(elsewhere, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        fs::create_symlink(elsewhere, folder / planted);

        auto opened = db::Database::open(folder / "pelso-quota.sqlite3");
        ASSERT_FALSE(opened) << planted;
        EXPECT_EQ(opened.error(), loop) << planted;
        // An error alone isn't enough; the target must also not have been written or truncated
        // before the open failed.
        EXPECT_EQ(contents(elsewhere), "another user's file") << planted;
        EXPECT_EQ(testing_support::file_mode(elsewhere), 0604u) << planted;
    }
}
