// pelso-bare-webkit: WebKitGTK with nothing of ours, showing a static page in a
// window the size of the app's main one. The yardstick the app's idle
// wake-ups are measured against.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* page = "<!doctype html><title>Bare</title><body><h1>A static page</h1><p>Nothing moves.</p>";

void on_activate(GtkApplication* application, gpointer) {
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window), "Bare WebKitGTK");
    gtk_window_set_default_size(GTK_WINDOW(window), 1120, 760);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, nullptr);
    gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
    GtkApplication* application = gtk_application_new("com.pelso.bare-webkit", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(on_activate), nullptr);
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}
