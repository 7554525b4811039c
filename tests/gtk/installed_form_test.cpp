// The installed form: cmake --install of this build into a prefix of the
// test's own puts the program, its desktop entry and its icons in the XDG
// places, and the installed program's windows carry the class the entry names.
#include "common/temp_dir.hpp"
#include "desktop/gtk/autostart_entry.hpp"
#include "gtk/app_process.hpp"
#include "gtk/test_desktop.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace gtk_test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact for comparing the program and the icons. A file that cannot be
// opened gives an empty string.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The command's exit status and what it printed.
std::pair<int, std::string> run(const std::string& command, const fs::path& output) {
    // The shell runs this line, so the single quotes keep spaces and a $ in the path literal.
    // Standard output is redirected first and 2>&1 follows it, which puts errors in the same file.
    const int status = std::system((command + " >'" + output.string() + "' 2>&1").c_str());
    // A normal exit status lies between 0 and 255, so -1 cannot be confused with one; it stands
    // for a command that did not exit normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_bytes(output)};
}

std::pair<int, std::string> install(const fs::path& prefix, const std::string& destdir = "") {
    // The assignment before the command sets DESTDIR for this one run. CMake puts it in front of
    // the prefix when it copies files, while the prefix itself stays as given.
    const std::string environment = destdir.empty() ? "" : "DESTDIR='" + destdir + "' ";
    return run(environment + "'" PELSO_CMAKE "' --install '" PELSO_BUILD_DIR "' --prefix '" + prefix.string() + "'",
               prefix.parent_path() / "install.log");
}

// The equals sign is part of the match, so a longer key that begins with the same letters is
// passed over. A missing key gives a text such as "(no Exec)", which then shows in the failed
// comparison.
std::string entry_line(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return "(no " + key + ")";
}

class InstalledForm : public ::testing::Test {
protected:
    // Must stay the first member: prefix is built from it and entry_file from prefix, in order of
    // declaration.
    testing_support::TempDir dir;
    // Characters Exec= must quote or escape.
    fs::path prefix = dir / "my $apps 100%";
    fs::path entry_file = prefix / "share" / "applications" / "com.pelso.quota.desktop";
};

TEST_F(InstalledForm, PutsTheProgramItsEntryAndItsIconsInTheXdgPlaces) {
    const auto [status, log] = install(prefix);
    ASSERT_EQ(status, 0) << log;

    const auto program = prefix / "bin" / "pelso-quota";
    EXPECT_EQ(read_bytes(program), read_bytes(PELSO_QUOTA_EXE));
    EXPECT_EQ(::access(program.c_str(), X_OK), 0);

    const auto [valid, report] = run("desktop-file-validate '" + entry_file.string() + "'", dir / "validate.log");
    EXPECT_EQ(valid, 0) << report;
    EXPECT_EQ(report, "");
    const auto entry = read_bytes(entry_file);
    // The quoted argument of the login item's entry, with the key file's doubled backslashes.
    std::string exec = *desktop::gtk::exec_value(program);
    // Doubles each backslash and resumes the search two characters on, past the new pair, so that
    // the inserted one is not doubled again: \$ becomes \\$.
    for (std::size_t at = exec.find('\\'); at != std::string::npos; at = exec.find('\\', at + 2)) exec.insert(at, "\\");
    EXPECT_EQ(entry_line(entry, "Exec"), exec);
    // Checks the expected value itself, since the comparison above would also hold if exec_value
    // and the installed entry left out the same escape.
    EXPECT_NE(exec.find("\\\\$apps 100%%"), std::string::npos) << exec;
    EXPECT_EQ(entry_line(entry, "Name"), "Pelso AI Quota Tracker");
    EXPECT_EQ(entry_line(entry, "Icon"), "com.pelso.quota");
    EXPECT_EQ(entry_line(entry, "Categories"), "Utility;");
    EXPECT_EQ(entry_line(entry, "StartupWMClass"), PELSO_WM_CLASS);

    // The @2x image goes to the 256x256 folder because twice 128 pixels is 256.
    for (const auto& [source, size] : std::map<std::string, std::string>{
             {"32x32.png", "32x32"}, {"128x128.png", "128x128"}, {"128x128@2x.png", "256x256"}}) {
        const auto icon = prefix / "share" / "icons" / "hicolor" / size / "apps" / "com.pelso.quota.png";
        EXPECT_EQ(read_bytes(icon), read_bytes(fs::path(PELSO_SOURCE_DIR) / "icons" / source)) << icon;
    }
}

TEST_F(InstalledForm, AStagedInstallNamesTheFinalPlaceOfTheProgram) {
    const auto stage = dir / "stage";
    const auto [status, log] = install("/opt/pelso", stage.string());
    ASSERT_EQ(status, 0) << log;
    const auto entry = read_bytes(stage / "opt" / "pelso" / "share" / "applications" / "com.pelso.quota.desktop");
    // The stage folder must not appear here, because the entry has to be right once the tree sits
    // at /opt/pelso. The quotes are expected even though this path has no special characters.
    EXPECT_EQ(entry_line(entry, "Exec"), "\"/opt/pelso/bin/pelso-quota\"");
    EXPECT_TRUE(fs::exists(stage / "opt" / "pelso" / "bin" / "pelso-quota"));
}

TEST_F(InstalledForm, TheInstalledProgramsWindowsCarryTheEntrysClass) {
    ASSERT_EQ(install(prefix).first, 0);
    TestDesktop desktop;
    ASSERT_EQ(desktop.failure(), "");
    XClient& x = desktop.x();
    AppProcess app((prefix / "bin" / "pelso-quota").string(), desktop.environment(), dir / "app.stderr");
    ASSERT_TRUE(app.started()) << app.failure();

    std::optional<unsigned long> main;
    // Each poll looks the window up again and stores its id in main, so a window that exists but
    // is not yet viewable keeps the wait going, and main is set once it succeeds.
    ASSERT_TRUE(wait_until([&] { return (main = x.find("Pelso AI Quota Tracker")) && x.viewable(*main); }))
        << app.stderr_text();
    const auto names = x.wm_class(*main);
    ASSERT_TRUE(names);
    // Both halves, whichever the dock matches against.
    EXPECT_EQ(names->first, PELSO_WM_CLASS);
    EXPECT_EQ(names->second, PELSO_WM_CLASS);
    // Ties the running window to the entry as installed, not just to the build's constant.
    EXPECT_EQ(entry_line(read_bytes(entry_file), "StartupWMClass"), names->second);
}

}  // namespace
}  // namespace gtk_test
