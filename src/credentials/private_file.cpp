/*
 * Reads and replaces files that hold secrets. Reading fills a growing buffer up to a limit and
 * hands it over as SecretText, or wipes it when the read fails or passes the limit. Replacing
 * creates a temporary file in the target's own folder, fills, flushes and closes it, then renames
 * it over the target; a failure after creation unlinks it. temporary_path and temporary_target are
 * a pair: the second takes apart the names the first builds, so a change to the form has to be
 * made in both.
 */
#include "credentials/private_file.hpp"

#include "support/base64url.hpp"
#include "support/file_descriptor.hpp"
#include "support/secure_random.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace credentials {

namespace {

constexpr std::size_t temporary_random_bytes = 9;
constexpr std::size_t temporary_random_characters = 12;  // their base64url form, no padding
// Whole groups of three bytes encode without padding: 9 / 3 * 4 = 12, a fixed length that
// temporary_target relies on to cut the name.
static_assert(temporary_random_bytes % 3 == 0 && temporary_random_bytes / 3 * 4 == temporary_random_characters);
constexpr std::string_view temporary_suffix = ".tmp";

std::unexpected<std::string> os_failure(int error) {
    return fail(std::system_category().message(error));
}

// Doubles the buffer, to `most` bytes at most, without leaving the old
// bytes in freed memory.
void grow(std::string& buffer, std::size_t most) {
    // A plain resize could reallocate and free the old block unwiped. With a limit of 1000 here,
    // 256 bytes become 512, then 1000.
    std::string bigger(std::min(buffer.size() * 2, most), '\0');
    std::memcpy(bigger.data(), buffer.data(), buffer.size());
    support::wipe(buffer);
    buffer.swap(bigger);
}

// "<name>.<random>.tmp": 72 random bits, and O_EXCL refuses a name in use.
Result<std::pair<std::filesystem::path, int>> create_temporary(const std::filesystem::path& path) {
    constexpr int attempts = 4;
    for (int attempt = 1;; ++attempt) {
        const std::filesystem::path temporary = temporary_path(path);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) return std::pair{temporary, fd};
        // Only a name already in use is worth another try, and the next round draws a new one; the
        // fourth collision is reported.
        if (errno != EEXIST || attempt == attempts) return os_failure(errno);
    }
}

Result<void> fill(const support::FileDescriptor& file, std::string_view text) {
    // The creation mode is reduced by the umask; set exactly owner read and write.
    if (::fchmod(file.get(), 0600) != 0) return os_failure(errno);
    if (auto written = support::write_all(file.get(), text); !written) return written;
    // Flushed before the rename, so the target's name is not given to a file whose data has yet to
    // reach the disk.
    if (::fsync(file.get()) != 0) return os_failure(errno);
    return {};
}

}  // namespace

std::filesystem::path temporary_path(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    name += '.';
    name += support::base64url_encode(support::secure_random(temporary_random_bytes));
    name += temporary_suffix;
    return path.parent_path() / name;
}

std::optional<std::string_view> temporary_target(std::string_view name) {
    if (!name.ends_with(temporary_suffix)) return std::nullopt;
    name.remove_suffix(temporary_suffix.size());
    // The shortest form left is one character, a dot and the 12 random ones, 14 in all.
    if (name.size() < temporary_random_characters + 2) return std::nullopt;
    const std::string_view random = name.substr(name.size() - temporary_random_characters);
    name.remove_suffix(temporary_random_characters);
    if (!name.ends_with('.') || !support::base64url_decode(random)) return std::nullopt;
    name.remove_suffix(1);
    return name;
}

Result<std::optional<support::SecretText>> read_secret_file(const std::filesystem::path& path, std::size_t limit) {
    support::FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (file.get() < 0) return os_failure(errno);
    struct stat info {};
    std::size_t size_hint = 0;
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0) size_hint = static_cast<std::size_t>(info.st_size);

    // One byte more than the size, so the read that finds the end needs no
    // growth; one past the limit at most, which is enough to tell it was passed.
    const std::size_t most = limit + 1;
    std::string buffer(std::min(std::max<std::size_t>(size_hint + 1, 256), most), '\0');
    std::size_t used = 0;
    while (used < most) {
        // A full buffer would ask read for zero bytes, and its answer of 0 would pass for the end
        // of the file.
        if (used == buffer.size()) grow(buffer, most);
        const ssize_t got = ::read(file.get(), buffer.data() + used, buffer.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Saved first, since later calls might change errno.
            const int error = errno;
            support::wipe(buffer);
            return os_failure(error);
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    if (used > limit) {
        support::wipe(buffer);
        return std::optional<support::SecretText>();
    }
    buffer.resize(used);  // shrinking keeps the allocation, which the wipe covers
    return std::optional<support::SecretText>(support::SecretText{std::move(buffer)});
}

Result<void> replace_private_file(const std::filesystem::path& path, std::string_view text) {
    auto created = create_temporary(path);
    if (!created) return fail(created.error());
    const std::filesystem::path& temporary = created->first;
    support::FileDescriptor file{created->second};

    auto filled = fill(file, text);
    // Closed by hand because close can report a late write error, which must stop the rename.
    if (filled && file.close() != 0) filled = os_failure(errno);
    if (filled && ::rename(temporary.c_str(), path.c_str()) != 0) filled = os_failure(errno);
    if (!filled) ::unlink(temporary.c_str());
    return filled;
}

}  // namespace credentials
