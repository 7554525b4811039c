#include "app_fixture.hpp"
#include "credentials/private_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using app_test::AppFixture;
namespace fs = std::filesystem;

TEST(Setup, RemovesTheTemporaryFilesOfKilledSavesAndKeepsTheRest) {
    fs::path credentials_file, leftover, other;
    AppFixture fixture(AppFixture::quiet_options(), [&](const fs::path& data_dir) {
        const fs::path folder = data_dir / "credentials";
        fs::create_directories(folder);
        credentials_file = folder / "c1.json";
        leftover = credentials::temporary_path(credentials_file);  // as a save killed before its rename leaves it
        other = folder / "notes.txt";
        for (const fs::path& path : {credentials_file, leftover, other}) std::ofstream(path) << R"({"access_token":"t"})";
    });
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(other));
    auto loaded = credentials::load(fixture.core->data_dir, "c1");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->access_token.reveal(), "t");
}
