// Owns one name on the session bus until it is ended: a tray host in a
// process of its own, for tests that need one whose command line names some
// panel (they start it under that name).
#include <gio/gio.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <bus name>\n", argc > 0 ? argv[0] : "bus_name_holder");
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name_on_connection(
        bus, argv[1], G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr,
        [](GDBusConnection*, const gchar* name, gpointer stop) {
            std::fprintf(stderr, "cannot own %s\n", name);
            g_main_loop_quit(static_cast<GMainLoop*>(stop));
        },
        loop, nullptr);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_object_unref(bus);
    return 1;
}
