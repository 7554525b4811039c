/*
 * Switches the login item on and off by writing or deleting one desktop entry, and reads the state
 * back from that same entry, so no copy of it is kept in the object. Both is_enabled() and
 * set_enabled() start from entry_path(), which asks the config folder callback anew. exec_value()
 * serves both directions: write_entry() stores its text and is_enabled() compares against it, so a
 * change to the quoting can make entries written earlier read as off. The first step that fails
 * ends the operation, and its text goes up in the Result.
 */
#include "desktop/gtk/autostart_entry.hpp"

#include "glib_owned/owned.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <system_error>

namespace desktop::gtk {

namespace {

constexpr const char* group = G_KEY_FILE_DESKTOP_GROUP;

using glib_owned::KeyFile;
using glib_owned::take_message;

// A missing key and an empty value both come back as "", which never equals an Exec value, since
// that has at least its two quotes.
std::string text_of(GKeyFile* file, const char* key) {
    gchar* value = g_key_file_get_string(file, group, key, nullptr);
    std::string text = value != nullptr ? value : "";
    g_free(value);
    return text;
}

// Absent or unreadable counts as the default.
bool flag_of(GKeyFile* file, const char* key, bool fallback) {
    GError* error = nullptr;
    // FALSE comes back both for a stored false and for a failed read; only the error tells them
    // apart.
    const gboolean value = g_key_file_get_boolean(file, group, key, &error);
    if (error != nullptr) {
        g_clear_error(&error);
        return fallback;
    }
    return value != FALSE;
}

}  // namespace

Result<std::string> exec_value(const std::filesystem::path& executable) {
    const std::string& path = executable.native();
    if (path.empty() || g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr) == FALSE)
        return fail("The app's path cannot be written into an autostart entry: it is not UTF-8 text.");
    std::string quoted = "\"";
    for (const char c : path) {
        // Without the cast, where char is signed, the bytes of a letter such as é (C3 A9) would be
        // negative and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return fail("The app's path cannot be written into an autostart entry: it holds control characters.");
        // Inside quotes these four take a backslash; a percent sign is doubled everywhere.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // For example, /opt/a$b 50% becomes "/opt/a\$b 50%%", with the outer quotes part of the
        // value.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

Result<std::filesystem::path> AutostartLoginItem::entry_path() const {
    auto config = config_folder_();
    if (!config) return fail(config.error());
    return *config / "autostart" / (app_.identifier + ".desktop");
}

Result<bool> AutostartLoginItem::is_enabled() {
    auto path = entry_path();
    if (!path) return fail(path.error());
    auto exec = exec_value(app_.executable);
    if (!exec) return fail(exec.error());
    KeyFile file(g_key_file_new());
    GError* error = nullptr;
    if (g_key_file_load_from_file(file.get(), path->c_str(), G_KEY_FILE_NONE, &error) == FALSE) {
        // No entry, or one the desktop cannot read either: nothing starts.
        const bool starts_nothing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT) != FALSE ||
                                    error->domain == G_KEY_FILE_ERROR;
        const std::string message = take_message(error, "unknown error");
        // Any other failure, such as a denied read, is reported, because the entry may still start
        // the app.
        if (starts_nothing) return false;
        return fail("The autostart entry could not be read: " + message);
    }
    // An entry that starts a copy at another path reads as off. One fresh from write_entry() has
    // neither of the two switch keys, and the fallbacks make it read as on.
    return text_of(file.get(), G_KEY_FILE_DESKTOP_KEY_EXEC) == *exec &&
           !flag_of(file.get(), G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) &&
           flag_of(file.get(), "X-GNOME-Autostart-enabled", true);
}

Result<void> AutostartLoginItem::set_enabled(bool enabled) {
    auto path = entry_path();
    if (!path) return fail(path.error());
    if (enabled) return write_entry(*path);
    std::error_code removed;
    // A file that is already gone sets no error, so switching off twice succeeds.
    std::filesystem::remove(*path, removed);
    if (removed) return fail("The autostart entry could not be removed: " + removed.message());
    return {};
}

Result<void> AutostartLoginItem::write_entry(const std::filesystem::path& path) const {
    // Checked before the folder is made, so a path that cannot be written leaves the disk
    // untouched.
    auto exec = exec_value(app_.executable);
    if (!exec) return fail(exec.error());
    // A folder the XDG rules make is the user's alone.
    if (g_mkdir_with_parents(path.parent_path().c_str(), 0700) != 0)
        return fail("The autostart folder could not be made: " + std::system_category().message(errno));

    // Starts empty instead of loading the old entry: a Hidden or X-GNOME-Autostart-enabled key
    // left there is dropped, and switching on takes effect again.
    KeyFile file(g_key_file_new());
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, app_.name.c_str());
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_COMMENT, app_.comment.c_str());
    // The setter escapes backslashes once more, so \$ is stored as \\$; reading through text_of()
    // undoes just that layer.
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC, exec->c_str());
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_ICON, app_.identifier.c_str());
    g_key_file_set_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    // Saved under a temporary name and renamed: the desktop never reads half an entry.
    GError* error = nullptr;
    if (g_key_file_save_to_file(file.get(), path.c_str(), &error) == FALSE)
        return fail("The autostart entry could not be written: " + take_message(error, "unknown error"));
    // A desktop entry, readable as desktops write them; the app's own mask is owner-only.
    if (::chmod(path.c_str(), 0644) != 0)
        return fail("The autostart entry could not be written: " + std::system_category().message(errno));
    return {};
}

}  // namespace desktop::gtk
