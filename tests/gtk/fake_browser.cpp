/*
 * Writes three files that together make a shell script the handler for http and https addresses:
 * the script in the log folder, a desktop entry whose Exec runs it, and a mimeapps.list that makes
 * the entry the default. For an address it is given, the script logs it, fetches it with curl and
 * logs where it landed. The readers open those logs afresh on each call, so the log folder is the
 * state shared between the script's processes and the test.
 */
#include "gtk/fake_browser.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

namespace gtk_test {

namespace {

constexpr const char* entry_name = "pelso-test-browser.desktop";

Result<void> write_file(const std::filesystem::path& path, const std::string& text) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return fail("cannot create " + path.parent_path().string() + ": " + error.message());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffered text, so a write that fails late, as on a full disk, is seen by
    // the check of the stream below.
    out.close();
    if (!out) return fail("cannot write " + path.string());
    return {};
}

// A file that does not exist yet reads as an empty list, so a caller can poll before the first
// address is opened.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

Result<FakeBrowser> FakeBrowser::install(const std::filesystem::path& data_home,
                                         const std::filesystem::path& config_home,
                                         const std::filesystem::path& log_dir) {
    // The script holds the folder between single quotes, where the shell takes text literally up
    // to the next quote; one in the name would end the string early.
    if (log_dir.string().find('\'') != std::string::npos) return fail("the log folder's name holds a quote");
    const auto program = log_dir / "browser";
    // The page is written before the address it landed on, so a test that
    // sees the address can read the whole page.
    const std::string script = "#!/bin/sh\n"
                               "log='" + log_dir.string() + "'\n"
                               "printf '%s\\n' \"$1\" >> \"$log/opened\"\n"
                               "/usr/bin/curl -sS -L --max-redirs 5 --max-time 120 --noproxy '*' -o \"$log/page.html\""
                               " -w '%{url_effective}\\n' \"$1\" >> \"$log/landed\" 2>> \"$log/errors\"\n";
    if (auto written = write_file(program, script); !written) return fail(written.error());
    std::error_code error;
    // A file made by an output stream has no execute permission, and Exec runs the script
    // directly.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all, error);
    if (error) return fail("cannot make " + program.string() + " runnable: " + error.message());

    const std::string entry = "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + program.string() +
                              " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n";
    if (auto written = write_file(data_home / "applications" / entry_name, entry); !written)
        return fail(written.error());
    const std::string defaults = std::string("[Default Applications]\nx-scheme-handler/http=") + entry_name +
                                 "\nx-scheme-handler/https=" + entry_name + "\n";
    if (auto written = write_file(config_home / "mimeapps.list", defaults); !written) return fail(written.error());
    return FakeBrowser(log_dir);
}

std::vector<std::string> FakeBrowser::opened() const { return lines_of(log_dir_ / "opened"); }

std::vector<std::string> FakeBrowser::landed() const { return lines_of(log_dir_ / "landed"); }

std::string FakeBrowser::last_page() const {
    std::ifstream in(log_dir_ / "page.html", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace gtk_test
