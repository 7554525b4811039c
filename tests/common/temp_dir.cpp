/*
 * Creates a uniquely named folder and deletes it on destruction, unless asked to keep it for a
 * test that has failed by then.
 */
#include "common/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir(Kept kept) : kept_(kept) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelso-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    if (kept_ == Kept::WhenTheTestFailed && ::testing::Test::HasFailure()) {
        std::cout << "[ kept ] " << path_.string() << "\n";
        return;
    }
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testing_support
