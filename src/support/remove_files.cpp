#include "support/remove_files.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace support {

Result<void> remove_files_named(const std::filesystem::path& folder,
                                const std::function<bool(std::string_view name)>& matches) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    if (error == std::errc::no_such_file_or_directory) return {};
    if (error) return fail(error.message());

    Result<void> outcome;
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        if (!matches(entry->path().filename().native())) continue;
        std::error_code status_error;
        if (entry->symlink_status(status_error).type() != fs::file_type::regular) continue;
        if (::unlink(entry->path().c_str()) != 0 && outcome) outcome = fail(std::system_category().message(errno));
    }
    if (error && outcome) return fail(error.message());
    return outcome;
}

}  // namespace support
