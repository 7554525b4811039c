/*
 * Exercises the autostart login item against real files in a temporary config folder. Free
 * functions are checked first: quoting of the executable and the choice of config folder. The
 * fixture then drives AutostartLoginItem through switching on and off, reading entries written by
 * others, and failing when the folder cannot be used. Results are checked on disk as well as
 * through the item, with desktop-file-validate as an outside judge of the format.
 */
#include "desktop/gtk/autostart_entry.hpp"
#include "desktop/gtk/data_dir.hpp"

#include "common/file_mode.hpp"
#include "common/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace desktop::gtk {
namespace {

// A file that cannot be opened reads as an empty text.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the missing parent folders first, since opening a stream for writing does not, and
// replaces any earlier content.
void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// desktop-file-validate's verdict: empty when it has nothing to say.
std::string validate(const std::filesystem::path& entry) {
    const auto report = entry.string() + ".report";
    // Both output streams go to the report file. The single quotes keep a path with spaces as one
    // argument to the shell.
    const int status = std::system(("desktop-file-validate '" + entry.string() + "' >'" + report + "' 2>&1").c_str());
    const auto text = read_text(report);
    // Warnings printed with a zero exit are returned too, so comparing with the empty text rejects
    // them. A failed run gives a text starting with "exit" even if the report is empty. The number
    // in it is the raw wait status, so an exit code of 1 shows as 256.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "exit " + std::to_string(status) + ": " + text;
}

TEST(AutostartEntry, QuotesTheExecutableAsOneArgument) {
    struct Case {
        std::string path;
        std::optional<std::string> exec;
    };
    // Inside the double quotes, a dollar sign, backtick, double quote or backslash gets a
    // backslash in front, while a percent sign is doubled because a single one starts a field
    // code: 100% becomes 100%%. Valid UTF-8 passes unchanged. A line break or a byte that is not
    // UTF-8 is refused with an error.
    for (const auto& c : std::vector<Case>{
             {"/usr/bin/pelso-quota", "\"/usr/bin/pelso-quota\""},
             {"/home/a b/My Apps/pelso-quota", "\"/home/a b/My Apps/pelso-quota\""},
             {"/opt/$HOME/`x`/\"q\"/back\\slash", "\"/opt/\\$HOME/\\`x\\`/\\\"q\\\"/back\\\\slash\""},
             {"/opt/100%/pelso-quota", "\"/opt/100%%/pelso-quota\""},
             {"/opt/caf\xc3\xa9/pelso-quota", "\"/opt/caf\xc3\xa9/pelso-quota\""},
             {"/opt/line\nbreak", std::nullopt},
             {"/opt/\xff/pelso-quota", std::nullopt},
         }) {
        const auto exec = exec_value(c.path);
        if (c.exec) {
            ASSERT_TRUE(exec) << c.path << ": " << exec.error();
            EXPECT_EQ(*exec, *c.exec) << c.path;
        } else {
            EXPECT_FALSE(exec) << c.path;
        }
    }
}

// The first argument wins only when it is an absolute path; null or relative, it gives way to
// .config under the home folder. With neither there is an error instead of a guess.
TEST(AutostartEntry, ConfigFolderFollowsTheXdgRules) {
    EXPECT_EQ(*config_home("/conf", "/home/u"), "/conf");
    EXPECT_EQ(*config_home(nullptr, "/home/u"), "/home/u/.config");
    EXPECT_EQ(*config_home("relative", "/home/u"), "/home/u/.config");
    EXPECT_EQ(config_home(nullptr, nullptr).error(),
              "The home folder is not known, so the app has no configuration folder.");
}

class Autostart : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    std::filesystem::path config = dir / "config";
    std::filesystem::path entry = config / "autostart" / "com.pelso.quota.desktop";
    // The folder comes from a callable that reads `config` through the fixture, so `config` is
    // declared before the item. The space in the executable's path makes these tests depend on the
    // quoting as well.
    AutostartLoginItem item{{"com.pelso.quota", "Pelso AI Quota Tracker", "A local AI subscription quota tracker",
                             "/opt/Pelso Apps/pelso-quota"},
                            [this]() -> Result<std::filesystem::path> { return config; }};
};

TEST_F(Autostart, SwitchesOnReadsBackAndSwitchesOff) {
    EXPECT_EQ(item.is_enabled(), false);
    {
        // Under this mask a new file would normally end up as 0600 (0666 without the 077 bits), so
        // the 0644 expected below shows that the mode is set explicitly.
        testing_support::ScopedUmask app_mask(077);  // as the app runs
        ASSERT_TRUE(item.set_enabled(true));
    }
    EXPECT_EQ(testing_support::file_mode(entry), 0644u) << "readable as desktops write entries";
    EXPECT_EQ(item.is_enabled(), true);
    EXPECT_EQ(item.entry_path(), entry);
    EXPECT_EQ(validate(entry), "");
    const auto text = read_text(entry);
    EXPECT_NE(text.find("Exec=\"/opt/Pelso Apps/pelso-quota\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=Pelso AI Quota Tracker\n"), std::string::npos) << text;

    // A second call in the same direction has to succeed, so callers need not ask for the state
    // first.
    ASSERT_TRUE(item.set_enabled(true)) << "switching on twice is no failure";
    ASSERT_TRUE(item.set_enabled(false));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(item.is_enabled(), false);
    ASSERT_TRUE(item.set_enabled(false)) << "switching off twice is no failure";
}

// An entry counts as on only if it would start exactly this executable: another path, an extra
// argument, or a key that hides or disables it makes it off. Text that cannot be parsed is also
// off and not an error.
TEST_F(Autostart, AnEntryThatStartsSomethingElseOrNothingIsOff) {
    const std::string head = "[Desktop Entry]\nType=Application\nName=Pelso AI Quota Tracker\n";
    const std::string ours = "Exec=\"/opt/Pelso Apps/pelso-quota\"\n";
    struct Case {
        const char* name;
        std::string text;
        bool enabled;
    };
    for (const auto& c : std::vector<Case>{
             {"ours", head + ours, true},
             {"an old install's path", head + "Exec=\"/usr/bin/pelso-quota\"\n", false},
             {"with arguments", head + "Exec=\"/opt/Pelso Apps/pelso-quota\" --hidden\n", false},
             {"hidden", head + ours + "Hidden=true\n", false},
             {"switched off by the desktop", head + ours + "X-GNOME-Autostart-enabled=false\n", false},
             {"switched on by the desktop", head + ours + "X-GNOME-Autostart-enabled=true\n", true},
             {"not a key file", "this is not an entry\n", false},
             {"no entry group", "[Other]\n" + ours, false},
         }) {
        write_text(entry, c.text);
        const auto enabled = item.is_enabled();
        // This checks that a result was returned at all; whether it says on or off is compared on
        // the next line.
        ASSERT_TRUE(enabled) << c.name << ": " << enabled.error();
        EXPECT_EQ(*enabled, c.enabled) << c.name;
    }
    // Switching on writes our entry over whatever was there.
    ASSERT_TRUE(item.set_enabled(true));
    // The last case left a file without the entry group, so being on now shows that the old
    // content was replaced.
    EXPECT_EQ(item.is_enabled(), true);
}

TEST_F(Autostart, FailsWithTheReasonWhenTheFolderIsUnusable) {
    // The inner folder keeps the one at the entry's path from being empty, so it can neither be
    // replaced by a file nor removed as an empty folder. Reading still answers off, while both
    // changes fail with their own message.
    std::filesystem::create_directories(entry / "inside");  // a folder where the entry goes
    EXPECT_EQ(item.is_enabled(), false) << "it starts nothing";
    const auto on = item.set_enabled(true);
    ASSERT_FALSE(on);
    EXPECT_TRUE(on.error().starts_with("The autostart entry could not be written: ")) << on.error();
    const auto off = item.set_enabled(false);
    ASSERT_FALSE(off);
    EXPECT_TRUE(off.error().starts_with("The autostart entry could not be removed: ")) << off.error();

    // When the callable itself fails, its error is expected back unchanged, without the "could not
    // be written" prefix.
    AutostartLoginItem homeless{{"com.pelso.quota", "P", "C", "/p"},
                                [] { return config_home(nullptr, nullptr); }};
    EXPECT_EQ(homeless.set_enabled(true), Result<void>(fail("The home folder is not known, so the app has no configuration folder.")));
}

}  // namespace
}  // namespace desktop::gtk
