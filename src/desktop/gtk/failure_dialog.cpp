#include "desktop/gtk/failure_dialog.hpp"

#include <gtk/gtk.h>

#include <string>

namespace desktop::gtk {

void show_failure_dialog(std::string_view heading, std::string_view details) {
    const std::string title(heading);
    const std::string text(details);
    // Plain text, never markup: the details carry a path and a library's message.
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace desktop::gtk
