/*
 * Checks that a package replaces the executable on disk whole or not at all. Each test starts with
 * a fresh folder holding a copy of /bin/true as the installed program, calls install_executable
 * and then looks at the file's bytes, its mode or the names in the folder. Packages have to be
 * real programs for this machine, since the installer refuses others.
 */
#include "updater/install.hpp"

#include "common/temp_dir.hpp"
#include "common/signing_key.hpp"
#include "common/update_server.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using updater_test::program;
using updater_test::read_file;

// Sorted because directory_iterator gives entries in no fixed order, and the tests compare whole
// lists.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Install : public ::testing::Test {
protected:
    Install() {
        fs::create_directories(folder);
        fs::copy_file("/bin/true", executable);
        ::chmod(executable.c_str(), 0751);
    }
    // The order of these members matters: folder is built from dir, and executable from folder.
    testing_support::TempDir dir;
    fs::path folder = dir / "bin";
    fs::path executable = folder / "pelso-quota";
    std::string old_program = read_file("/bin/true");
};

// The exit status tells the two programs apart: /bin/true gives 0 and /bin/false does not. Bytes
// behind the ELF image are ignored when it is loaded, so the tag changes the file without stopping
// it from running.
TEST_F(Install, ReplacesTheExecutableInOneStepAndItRuns) {
    // /bin/false with a tag: a different program that still runs.
    const std::string package = read_file("/bin/false") + "0.13.0";
    ASSERT_EQ(std::system(executable.c_str()), 0);
    const auto installed = updater::install_executable(package, executable);
    ASSERT_TRUE(installed) << installed.error();

    EXPECT_EQ(read_file(executable), package);
    struct stat info {};
    ASSERT_EQ(::stat(executable.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries and keeps the setuid, setgid and
    // sticky bits in the comparison.
    EXPECT_EQ(info.st_mode & 07777, 0751u) << "the old file's permissions";
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"pelso-quota"}) << "nothing left beside it";
    EXPECT_NE(std::system(executable.c_str()), 0) << "the new program runs";
}

// A rename onto the path as given would replace the link with a regular file and leave the real
// program old, so the link has to be resolved first.
TEST_F(Install, FollowsALinkToTheRealFile) {
    const auto link = dir / "pelso-quota-link";
    fs::create_symlink(executable, link);
    ASSERT_TRUE(updater::install_executable(program("new"), link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(executable), program("new"));
}

TEST_F(Install, AFailureLeavesTheRunningVersionAsItWas) {
    struct Case {
        const char* name;
        std::string package;
        fs::path target;
        std::string error;
    };
    const auto folder_target = folder / "a-folder";
    fs::create_directories(folder_target / "inside");
    std::string other_machine = program("x");
    // The XOR gives a different value for every byte: 0x3e, x86-64, becomes 0x41.
    other_machine[18] = static_cast<char>(other_machine[18] ^ 0x7f);  // e_machine
    std::string other_class = program("x");
    // 1 stands for 32-bit and 2 for 64-bit files, so this swaps one for the other.
    other_class[4] = other_class[4] == 2 ? 1 : 2;  // EI_CLASS
    for (const auto& c : std::vector<Case>{
             {"a script", "#!/bin/sh\nexit 0\n", executable,
              "The update could not be installed: the package is not a program for this system."},
             {"empty", "", executable,
              "The update could not be installed: the package is not a program for this system."},
             {"another machine", other_machine, executable,
              "The update could not be installed: the package is not a program for this system."},
             {"another word size", other_class, executable,
              "The update could not be installed: the package is not a program for this system."},
             {"a folder in the way", program("x"), folder_target,
              "The update could not be installed: " + folder_target.string() + " is not a file."},
             {"no such folder", program("x"), folder / "missing" / "pelso-quota",
              "The update could not be installed: No such file or directory."}}) {
        const auto installed = updater::install_executable(c.package, c.target);
        ASSERT_FALSE(installed) << c.name;
        EXPECT_EQ(installed.error(), c.error) << c.name;
        EXPECT_EQ(read_file(executable), old_program) << c.name;
        // The whole list is compared, so a temporary file left behind by a failed install counts
        // as a failure too.
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"a-folder", "pelso-quota"})) << c.name;
    }
}

}  // namespace
