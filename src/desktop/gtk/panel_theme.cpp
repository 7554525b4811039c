#include "desktop/gtk/panel_theme.hpp"

#include <gtk/gtk.h>

namespace desktop::gtk {

std::optional<Rgb> theme_panel_text(bool dark) {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return std::nullopt;
    gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-theme-name", &theme_name, nullptr);
    // Owned by GTK; the dark variant is what the panel loads for its "Dark mode".
    GtkCssProvider* theme = theme_name != nullptr ? gtk_css_provider_get_named(theme_name, dark ? "dark" : nullptr)
                                                  : nullptr;
    g_free(theme_name);
    if (theme == nullptr) return std::nullopt;

    // The panel's window as the panel names and classes it; its plugins' text takes its colour.
    GtkWidgetPath* path = gtk_widget_path_new();
    gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
    gtk_widget_path_iter_set_object_name(path, 0, "window");
    gtk_widget_path_iter_set_name(path, 0, "XfcePanelWindow");
    gtk_widget_path_iter_add_class(path, 0, "xfce4-panel");
    gtk_widget_path_iter_add_class(path, 0, "background");
    GtkStyleContext* style = gtk_style_context_new();
    gtk_style_context_set_path(style, path);
    // Over the screen's own theme and settings, under the user's style sheet, as in the panel.
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(theme), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    GdkRGBA colour{};
    gtk_style_context_get_color(style, GTK_STATE_FLAG_NORMAL, &colour);
    g_object_unref(style);
    gtk_widget_path_unref(path);
    return Rgb{colour.red, colour.green, colour.blue};
}

}  // namespace desktop::gtk
