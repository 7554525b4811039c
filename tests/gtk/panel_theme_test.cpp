/*
 * Checks, against the Adwaita theme, that the text colour looked up for a panel is light when the
 * panel is dark and dark when it is light.
 */
#include "desktop/gtk/panel_theme.hpp"
#include "gtk/own_display.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

namespace gtk_test {
namespace {

TEST(PanelTheme, GivesTheTextColourOfALightOrADarkPanel) {
    ASSERT_EQ(gtk_on_own_display(), "");
    // Needs the display opened above: GTK has no default settings object without one.
    g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita", nullptr);
    struct Case {
        bool dark;
        bool light_text;
    };
    for (const auto& c : std::vector<Case>{{false, false}, {true, true}}) {
        const auto colour = desktop::gtk::theme_panel_text(c.dark);
        ASSERT_TRUE(colour.has_value()) << c.dark;
        // Weighted by how bright each primary looks, so one number from 0 to 1 can be held against
        // both thresholds.
        const double lightness = 0.2126 * colour->red + 0.7152 * colour->green + 0.0722 * colour->blue;
        if (c.light_text)
            EXPECT_GT(lightness, 0.8) << "Adwaita's dark variant: light text";
        else
            EXPECT_LT(lightness, 0.3) << "Adwaita: dark text";
    }
}

}  // namespace
}  // namespace gtk_test
