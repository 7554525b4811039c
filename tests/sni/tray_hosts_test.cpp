/*
 * Checks how tray hosts are recognised and what follows for the title. Command lines map to a
 * TrayHost, a HostSurvey gathers those hosts with a dark-panel flag, and title_look turns the
 * survey into a choice between label and pixmap. The first two tests are tables over plain values.
 * The last runs the survey over a private bus, where a fake watcher and a host name must both be
 * owned before the survey starts.
 */
#include "desktop/gtk/host_survey.hpp"
#include "desktop/gtk/tray_hosts.hpp"
#include "sni/fake_watcher.hpp"
#include "sni/main_loop.hpp"
#include "sni/private_bus.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using desktop::gtk::HostSurvey;
using desktop::gtk::Rgb;
using desktop::gtk::TrayHost;

TEST(TrayHosts, KnowsTheHostsByTheirCommandLines) {
    struct Case {
        std::vector<std::string> command_line;
        TrayHost want;
    };
    // The file name at the end of the path decides, matched whole: a bare name works as well as a
    // full path, and "not-gnome-shell" does not match by its ending. Both wrapper-2.0 cases start
    // with the same program, so there the later arguments have to tell the plugins apart.
    for (const auto& c : std::vector<Case>{
             {{"/usr/bin/gnome-shell"}, TrayHost::GnomeShell},
             {{"gnome-shell", "--replace"}, TrayHost::GnomeShell},
             {{"/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service"},
              TrayHost::AyatanaIndicators},
             {{"/usr/lib/x86_64-linux-gnu/indicator-application/indicator-application-service"},
              TrayHost::AyatanaIndicators},
             {{"xfce4-panel", "--display", ":0"}, TrayHost::XfcePanel},
             {{"/usr/lib/x86_64-linux-gnu/xfce4/panel/wrapper-2.0",
               "/usr/lib/x86_64-linux-gnu/xfce4/panel/plugins/libsystray.so", "6", "2097164", "systray"},
              TrayHost::XfcePanel},
             // Another of the panel's plugins is no tray host.
             {{"/usr/lib/x86_64-linux-gnu/xfce4/panel/wrapper-2.0",
               "/usr/lib/x86_64-linux-gnu/xfce4/panel/plugins/libactions.so", "14", "2097165", "actions"},
              TrayHost::Other},
             {{"/usr/bin/waybar", "-c", "/tmp/bar.json"}, TrayHost::Waybar},
             {{"/usr/bin/plasmashell"}, TrayHost::Plasma},
             {{"kded5"}, TrayHost::Other},
             {{"/usr/bin/not-gnome-shell"}, TrayHost::Other},
             {{}, TrayHost::Other},
         }) {
        // front() on an empty vector is undefined, and one case has no arguments.
        const std::string what = c.command_line.empty() ? "(none)" : c.command_line.front();
        EXPECT_EQ(desktop::gtk::host_of(c.command_line), c.want) << what;
    }
}

TEST(TrayHosts, TitleGoesIntoThePixmapUnlessEveryHostShowsTheLabel) {
    const Rgb theme_dark{0.9, 0.9, 0.9};
    const Rgb theme_light{0.2, 0.2, 0.2};
    // The type is spelled out so that line-up with an empty function of the same type works in the
    // conditional below; an empty one means no theme can answer.
    const std::function<std::optional<Rgb>(bool)> theme = [&](bool dark) -> std::optional<Rgb> {
        return dark ? theme_dark : theme_light;
    };
    // Taken from title_colours itself, so this test pins which colours are chosen, not their
    // values.
    const auto fallback = desktop::gtk::title_colours(std::nullopt);
    struct Case {
        const char* what;
        HostSurvey survey;
        bool themed;  // whether the theme can answer
        bool in_pixmap;
        // Compared only when the title goes into the pixmap; the empty ones in the label cases are
        // placeholders.
        desktop::gtk::TitleColours colours;
    };
    // An empty host list needs its own care: "every host shows the label" is trivially true of no
    // hosts, yet the title must be drawn. In the dark xfce4-panel case the flag is handed to the
    // theme, which answers 0.9 grey, and title_colours adds the outline to that.
    for (const auto& c : std::vector<Case>{
             {"no host found", {{}, false}, true, true, fallback},
             {"GNOME Shell shows the label", {{TrayHost::GnomeShell}, false}, true, false, {}},
             {"so do the Ayatana indicators", {{TrayHost::AyatanaIndicators}, false}, true, false, {}},
             {"one host without labels is enough", {{TrayHost::GnomeShell, TrayHost::Other}, false}, true, true,
              fallback},
             {"Plasma and others: outlined white", {{TrayHost::Plasma, TrayHost::Other}, false}, true, true, fallback},
             {"xfce4-panel: the theme's panel text", {{TrayHost::XfcePanel}, false}, true, true,
              desktop::gtk::title_colours(theme_light)},
             {"xfce4-panel in dark mode", {{TrayHost::XfcePanel}, true}, true, true,
              desktop::gtk::title_colours(theme_dark)},
             {"xfce4-panel, no theme", {{TrayHost::XfcePanel}, true}, false, true, fallback},
         }) {
        const auto look = desktop::gtk::title_look(c.survey, c.themed ? theme : decltype(theme){});
        EXPECT_EQ(look.in_pixmap, c.in_pixmap) << c.what;
        if (c.in_pixmap) {
            EXPECT_EQ(look.colours, c.colours) << c.what;
        }
    }
}

TEST(HostSurvey, FindsTheProcessBehindTheWatcherAndEachHostOnce) {
    sni_test::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << bus.failure();
    sni_test::FakeWatcher watcher(bus);
    // Owning a name completes through the main loop, so the test waits here; a survey begun
    // earlier could miss the watcher.
    ASSERT_TRUE(sni_test::run_until([&] { return watcher.owned(); }));
    // A host name held by this same process counts once.
    auto host = bus.connect();
    const std::string host_name = "org.kde.StatusNotifierHost-" + std::to_string(getpid());
    // Set by the callback below through its address, because a lambda passed as a C function
    // pointer cannot capture. It has to outlive the ownership.
    bool owned = false;
    const guint owner = g_bus_own_name_on_connection(
        host.get(), host_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; }, nullptr, &owned,
        nullptr);
    ASSERT_TRUE(sni_test::run_until([&] { return owned; }));

    auto item = bus.connect();
    std::optional<HostSurvey> found;
    // The answer arrives through a callback that writes to found by reference, so found must stay
    // in scope until the wait below ends.
    desktop::gtk::survey_hosts(item.get(), [&](HostSurvey survey) { found = std::move(survey); });
    ASSERT_TRUE(sni_test::run_until([&] { return found.has_value(); }));
    // The watcher and the host name lead to the same process, so two finds shrink to one entry. It
    // is Other because the test program matches no known host.
    EXPECT_EQ(found->hosts, (std::vector<TrayHost>{TrayHost::Other})) << "this test program";
    EXPECT_FALSE(found->dark_panel);

    const auto own = desktop::gtk::command_line_of(static_cast<unsigned>(getpid()));
    // Stops the test before front() is called on an empty list.
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(own.front().ends_with("test_sni")) << own.front();
    EXPECT_TRUE(desktop::gtk::command_line_of(0).empty()) << "no such process";
    // Gives up the name while owned, whose address GLib was given, still exists.
    g_bus_unown_name(owner);
}

}  // namespace
