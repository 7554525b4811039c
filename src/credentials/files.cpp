/*
 * Keeps one token file per connection. Each operation derives its path from the base folder and
 * the connection id, and refuses a replaced credentials folder before touching a file; reading,
 * writing and the JSON form are left to read_secret_file, replace_private_file and the file_form
 * functions. The two clean-up functions work the other way round, from file names found in the
 * folder back to ids, and skip names that do not lead to a valid id.
 */
#include "credentials/files.hpp"

#include "credentials/file_form.hpp"
#include "credentials/private_file.hpp"
#include "support/remove_files.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <system_error>

namespace credentials {

namespace {

constexpr const char* missing_login = "The saved login for this account is missing. Sign in again.";
constexpr const char* invalid_login = "The saved login for this account is invalid. Sign in again.";
constexpr const char* invalid_folder = "The credentials folder is invalid.";
// A token file holds a few kilobytes; 4 MiB is far past any real one, and
// past a file whose unknown member nests a few hundred thousand levels.
constexpr std::size_t max_file_mib = 4;
constexpr std::size_t max_file_bytes = max_file_mib << 20;
constexpr std::string_view folder_name = "credentials";
constexpr std::string_view file_extension = ".json";

// Anything but a folder in the credentials folder's place, a planted link
// above all, is never followed: tokens would be written, read or deleted
// wherever it points.
bool folder_replaced(const std::filesystem::path& folder) {
    // lstat looks at the link itself, where stat would follow it. A missing folder counts as not
    // replaced, so a first save can go on to create it.
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The connection whose file has this name, "<id>.json" as path_for makes it.
std::optional<std::string_view> connection_of(std::string_view file_name) {
    if (!file_name.ends_with(file_extension)) return std::nullopt;
    file_name.remove_suffix(file_extension.size());
    // Used only as a check on the id, so the base can be empty: "a.json" gives "a", while ".json"
    // leaves an empty id and gives none.
    if (!path_for({}, file_name)) return std::nullopt;
    return file_name;
}

}  // namespace

std::optional<std::filesystem::path> path_for(const std::filesystem::path& base, std::string_view connection_id) {
    // The length 2 is needed because a plain literal would end at its NUL and leave only the slash
    // to be searched for.
    if (connection_id.empty() || connection_id == "." || connection_id == ".." ||
        connection_id.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return std::nullopt;
    std::string name{connection_id};
    name += file_extension;
    return base / folder_name / name;
}

Result<Credentials> load(const std::filesystem::path& base, std::string_view connection_id) {
    const auto path = path_for(base, connection_id);
    if (!path || folder_replaced(path->parent_path())) return fail(missing_login);
    const auto text = read_secret_file(*path, max_file_bytes);
    if (!text) return fail(missing_login);
    // The read succeeded but the file passed the limit, which gets a text of its own instead of
    // the missing-login one.
    if (!*text)
        return fail(fmt::format("The saved login for this account is larger than {} MiB. Sign in again.", max_file_mib));
    auto record = read_file_text((*text)->reveal());
    if (!record) return fail(invalid_login);
    return std::move(*record);
}

Result<void> save(const std::filesystem::path& base, std::string_view connection_id,
                  const Credentials& credentials) {
    const auto path = path_for(base, connection_id);
    if (!path || !path->has_parent_path()) return fail(invalid_folder);
    const std::filesystem::path folder = path->parent_path();
    // Checked before create_directories, which accepts a link to a folder as an existing folder.
    if (folder_replaced(folder)) return fail(invalid_folder);

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail(error.message());
    // A folder we cannot restrict still holds only owner-only files.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);

    const support::SecretText text = file_text(credentials);
    return replace_private_file(*path, text.reveal());
}

Result<void> remove(const std::filesystem::path& base, std::string_view connection_id) {
    const auto path = path_for(base, connection_id);
    if (!path || folder_replaced(path->parent_path())) return fail(invalid_folder);
    if (::unlink(path->c_str()) != 0) return fail(std::system_category().message(errno));
    return {};
}

Result<void> remove_unfinished_saves(const std::filesystem::path& base) {
    if (folder_replaced(base / folder_name)) return fail(invalid_folder);
    // "a.json.<random>.tmp" is cut to "a.json" and then to the id "a"; a name that fails either
    // step is kept.
    return support::remove_files_named(base / folder_name, [](std::string_view name) {
        const auto target = temporary_target(name);
        return target && connection_of(*target);
    });
}

Result<void> remove_files_without_row(const std::filesystem::path& base,
                                      const std::function<bool(std::string_view connection_id)>& has_row) {
    if (folder_replaced(base / folder_name)) return fail(invalid_folder);
    return support::remove_files_named(base / folder_name, [&](std::string_view name) {
        // A temporary name ends in ".tmp" and gives no id here. A false from has_row deletes the
        // login, so it must mean that the row is known to be absent.
        const auto id = connection_of(name);
        return id && !has_row(*id);
    });
}

}  // namespace credentials
