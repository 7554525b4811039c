#pragma once

#include "credentials/credentials.hpp"
#include "support/result.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace credentials {

// The credentials folder is never reached through a link planted in its
// place: then a load finds no login, and a save, a remove and the start-up
// removal fail with "The credentials folder is invalid." touching nothing.

// "<base>/credentials/<connection id>.json". None for an id that is not one
// plain file name (empty, ".", "..", or holding "/" or NUL), so no id can
// reach outside the folder.
std::optional<std::filesystem::path> path_for(const std::filesystem::path& base, std::string_view connection_id);

// Every failure text ends in "Sign in again."; the refresh reads them that
// way. A file of more than 4 MiB is not read.
Result<Credentials> load(const std::filesystem::path& base, std::string_view connection_id);

// Folder 0700, file 0600, replaced in one step.
Result<void> save(const std::filesystem::path& base, std::string_view connection_id,
                  const Credentials& credentials);

// Fails with the operating system's text, also when there is no file.
Result<void> remove(const std::filesystem::path& base, std::string_view connection_id);

// Deletes the temporary files of saves that were killed before their rename
// (they hold tokens): regular files of the credentials folder named
// "<id>.json.<random>.tmp" as a save makes them, nothing else. Only for
// start-up, before any save can run. No folder is no failure; otherwise the
// first of the operating system's failures, after trying every file.
Result<void> remove_unfinished_saves(const std::filesystem::path& base);

// Deletes the files of connections with no row: regular files of the
// credentials folder named "<id>.json" whose id `has_row` refuses; files of
// any other name, links and folders are left. No folder is no failure;
// otherwise the first of the operating system's failures, after trying every file.
Result<void> remove_files_without_row(const std::filesystem::path& base,
                                      const std::function<bool(std::string_view connection_id)>& has_row);

}  // namespace credentials
