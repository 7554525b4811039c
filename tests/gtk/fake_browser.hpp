#pragma once

// A stand-in for the desktop's web browser: a desktop entry made the default
// handler of http and https addresses in a test's home, whose program fetches
// the address and follows its redirects as a browser would (curl -L), so a
// provider's authorization page can send it on to the app's loopback callback.

#include "support/result.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace gtk_test {

class FakeBrowser {
public:
    // Installs itself into `data_home` (XDG_DATA_HOME) and `config_home`
    // (XDG_CONFIG_HOME); what it visits goes to `log_dir`.
    static Result<FakeBrowser> install(const std::filesystem::path& data_home, const std::filesystem::path& config_home,
                                       const std::filesystem::path& log_dir);

    // The addresses it was asked to open, in order.
    std::vector<std::string> opened() const;
    // The addresses it ended on after the redirects, in order.
    std::vector<std::string> landed() const;
    // The page it was shown last.
    std::string last_page() const;

private:
    explicit FakeBrowser(std::filesystem::path log_dir) : log_dir_(std::move(log_dir)) {}
    std::filesystem::path log_dir_;
};

}  // namespace gtk_test
