/*
 * Works out which tray hosts run in the session by going from bus names to process ids to command
 * lines. survey_hosts packs the bus and the callback into a Job and starts a GTask; run_job makes
 * the blocking calls on a worker thread and stores the result in the Job, and job_done then passes
 * it to the callback. The Job belongs to the task, which frees it through end_job.
 */
#include "desktop/gtk/host_survey.hpp"

#include "desktop/gtk/waybar_config.hpp"

#include <algorithm>
#include <set>
#include <string_view>

namespace desktop::gtk {

namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr int call_limit_ms = 2000;

// The watcher must match exactly, while hosts match by prefix because their names carry a suffix:
// "org.kde.StatusNotifierHost-42" passes.
bool tray_name(std::string_view name) {
    return name == watcher_name || name.starts_with("org.kde.StatusNotifierHost-") ||
           name.starts_with("org.freedesktop.StatusNotifierHost-");
}

// Blocks for up to call_limit_ms, so it belongs on the worker thread. Without auto-start, asking
// about a service does not launch it. An error, a timeout or a reply of another type gives null;
// otherwise the caller must unref the reply.
GVariant* call(GDBusConnection* bus, const char* destination, const char* path, const char* interface,
               const char* method, GVariant* parameters, const char* reply_type) {
    return g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters,
                                       G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, call_limit_ms,
                                       nullptr, nullptr);
}

std::vector<std::string> tray_names(GDBusConnection* bus) {
    std::vector<std::string> names;
    GVariant* reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ListNames", nullptr, "(as)");
    if (reply == nullptr) return names;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(as)", &iter);
    const gchar* name = nullptr;
    // "&s" lends a pointer into the reply, so each name is copied before the reply is released.
    while (g_variant_iter_next(iter, "&s", &name))
        if (tray_name(name)) names.emplace_back(name);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return names;
}

std::optional<unsigned> process_of(GDBusConnection* bus, const std::string& name) {
    GVariant* reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
    if (reply == nullptr) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return pid;
}

// xfce4-panel's "Dark mode" setting, which holds for all its panels; unset means light.
bool xfce_panels_dark(GDBusConnection* bus) {
    GVariant* reply = call(bus, "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "GetProperty",
                           g_variant_new("(ss)", "xfce4-panel", "/panels/dark-mode"), "(v)");
    if (reply == nullptr) return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The property arrives as a variant of unknown type, and reading a boolean from another type
    // is an error, so the type is tested first.
    const bool dark = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value) != FALSE;
    g_variant_unref(value);
    g_variant_unref(reply);
    return dark;
}

std::optional<TrayPlace> waybar_tray(unsigned pid, const std::vector<std::string>& command_line) {
    auto file = waybar_config_file(command_line, waybar_default_configs(g_get_user_config_dir()));
    if (!file) return std::nullopt;
    // A file named on its command line is found from its own working folder.
    if (file->is_relative()) file = std::filesystem::path("/proc/" + std::to_string(pid) + "/cwd") / *file;
    gchar* contents = nullptr;
    gsize length = 0;
    if (g_file_get_contents(file->c_str(), &contents, &length, nullptr) == FALSE) return std::nullopt;
    // The view points into `contents`, so the parsing has to come before g_free.
    const auto place = tray_place_of(std::string_view(contents, length));
    g_free(contents);
    return place;
}

HostSurvey survey(GDBusConnection* bus) {
    // One process may own several of these names, such as the watcher and a host; the set counts
    // it once and yields the ids in ascending order.
    std::set<unsigned> processes;
    for (const auto& name : tray_names(bus))
        if (auto pid = process_of(bus, name)) processes.insert(*pid);
    HostSurvey found;
    bool waybar_read = false;  // the first waybar's tray tells
    for (const unsigned pid : processes) {
        const auto command_line = command_line_of(pid);
        found.hosts.push_back(host_of(command_line));
        // The host is recorded before this test, so a second waybar still counts as a host though
        // its configuration is not read. The flag is set even if the first read finds nothing.
        if (found.hosts.back() != TrayHost::Waybar || waybar_read) continue;
        found.bar_tray = waybar_tray(pid, command_line);
        waybar_read = true;
    }
    if (std::find(found.hosts.begin(), found.hosts.end(), TrayHost::XfcePanel) != found.hosts.end())
        found.dark_panel = xfce_panels_dark(bus);
    return found;
}

struct Job {
    GDBusConnection* bus = nullptr;
    std::function<void(HostSurvey)> done;
    HostSurvey result;
};

void end_job(gpointer data) {
    auto* job = static_cast<Job*>(data);
    g_object_unref(job->bus);
    delete job;
}

void run_job(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->result = survey(job->bus);
    g_task_return_boolean(task, TRUE);
}

// Runs while the task still holds the Job, so the result can be moved out before end_job deletes
// it.
void job_done(GObject*, GAsyncResult* result, gpointer) {
    auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
    if (job->done) job->done(std::move(job->result));
}

}  // namespace

std::vector<std::string> command_line_of(unsigned pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    gchar* contents = nullptr;
    gsize length = 0;
    std::vector<std::string> arguments;
    if (g_file_get_contents(path.c_str(), &contents, &length, nullptr) == FALSE) return arguments;
    const std::string text(contents, length);
    g_free(contents);
    std::size_t start = 0;
    while (start < text.size()) {
        // Arguments are separated by NUL bytes. "a\0\0b\0" gives "a", an empty argument and "b"; a
        // last argument without its NUL ends at the text's size.
        const auto end = std::min(text.find('\0', start), text.size());
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

void survey_hosts(GDBusConnection* bus, std::function<void(HostSurvey)> done) {
    auto* job = new Job{static_cast<GDBusConnection*>(g_object_ref(bus)), std::move(done), {}};
    GTask* task = g_task_new(nullptr, nullptr, job_done, nullptr);
    g_task_set_task_data(task, job, end_job);
    g_task_run_in_thread(task, run_job);
    // The running thread holds its own reference to the task, so this one can be dropped at once.
    g_object_unref(task);
}

}  // namespace desktop::gtk
