#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    // A test's desktop keeps what a person needs to see why it failed
    // (screenshots, the app's standard error): then the folder stays, and
    // the test's output says where.
    enum class Kept { Never, WhenTheTestFailed };

    explicit TempDir(Kept kept = Kept::Never);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
    Kept kept_;
};

}  // namespace testing_support
