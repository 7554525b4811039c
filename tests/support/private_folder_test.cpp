/*
 * Checks on a real file system that private folders and files end up closed to group and others.
 * Each test works in its own temporary directory and reads the mode bits back after the call.
 * Folders are covered both when they must be made, under several umasks, and when they already
 * exist with other modes. Failures are compared with the system's own error text.
 */
#include "support/private_folder.hpp"

#include "common/file_mode.hpp"
#include "common/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

using testing_support::file_mode;

TEST(PrivateFolder, MadeOrFoundOpenItIsOwnerOnlyAndWhatIsAboveIsLeftAlone) {
    struct Case {
        const char* name;
        mode_t umask;
        std::optional<fs::perms> found;  // the folder as an earlier run left it; none: missing, with its parent
    };
    for (const auto& c : std::vector<Case>{
             {"made under umask 000", 000, std::nullopt},
             {"made under umask 022", 022, std::nullopt},
             {"made under umask 277", 0277, std::nullopt},
             {"found 0755", 022, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec},
             {"found 0777", 000, fs::perms::all},
             {"found 0500", 022, fs::perms::owner_read | fs::perms::owner_exec},
         }) {
        // A new directory for each row, so that "missing" really means missing.
        testing_support::TempDir dir;
        // 0750 differs from the 0700 given to new folders, so a call that also changed the
        // directory above would show at the end of the row.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        const fs::path folder = dir / "parent" / "data";
        if (c.found) {
            fs::create_directories(folder);
            // The mode is set explicitly because create_directories is subject to the umask of the
            // test process.
            fs::permissions(folder, *c.found);
        }
        // The lambda limits the changed umask to this one call; the checks and the clean-up run
        // under the old one.
        const auto made = [&] {
            testing_support::ScopedUmask umask(c.umask);
            return support::make_private_folder(folder);
        }();
        ASSERT_TRUE(made) << c.name << ": " << made.error();
        // A found folder loses its group and other bits but gains no owner bits: 0755 becomes
        // 0700, while 0500 stays 0500. A new folder must reach 0700 even under umask 0277, which
        // takes the owner's write bit from whatever mkdir asks for.
        const unsigned want = c.found ? static_cast<unsigned>(*c.found) & 0700u : 0700u;
        EXPECT_EQ(file_mode(folder), want) << c.name;
        if (!c.found) {
            EXPECT_EQ(file_mode(dir / "parent"), 0700u) << c.name << ": a folder it made";
        }
        EXPECT_EQ(file_mode(dir.path()), 0750u) << c.name << ": a folder it found";
    }
}

TEST(PrivateFolder, AFileInTheWayFailsWithTheSystemsText) {
    testing_support::TempDir dir;
    std::ofstream(dir / "file") << "x";
    // The file stands once where the folder itself should be and once where its parent should be.
    for (const fs::path& folder : {dir / "file", dir / "file" / "data"}) {
        const auto made = support::make_private_folder(folder);
        ASSERT_FALSE(made) << folder;
        EXPECT_EQ(made.error(), std::make_error_code(std::errc::not_a_directory).message()) << folder;
    }
}

TEST(PrivateFile, IsNarrowedWithoutFollowingALink) {
    testing_support::TempDir dir;
    const fs::path file = dir / "store";
    std::ofstream(file) << "x";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    // 0644 loses the read bits of group and others and becomes 0600.
    ASSERT_TRUE(support::narrow_private_file(file));
    EXPECT_EQ(file_mode(file), 0600u);

    EXPECT_TRUE(support::narrow_private_file(dir / "missing")) << "no file is no failure";

    const fs::path elsewhere = dir / "elsewhere";
    std::ofstream(elsewhere) << "x";
    fs::permissions(elsewhere, fs::perms::all);
    fs::create_symlink(elsewhere, dir / "link");
    const auto narrowed = support::narrow_private_file(dir / "link");
    ASSERT_FALSE(narrowed);
    EXPECT_EQ(narrowed.error(), std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
    // The target keeps 0777, which shows that the refusal came before any change through the link.
    EXPECT_EQ(file_mode(elsewhere), 0777u);
}
