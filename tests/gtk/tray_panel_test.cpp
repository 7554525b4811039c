// The tray item in a real xfce4-panel under Xvfb with a private session bus:
// what a person on Xfce sees of it. The panel's system tray is the
// StatusNotifierWatcher and the host; the tests look at the screen and at the
// watcher's list, and drive the app through its page as the settings do.
#include "common/temp_dir.hpp"
#include "db/database.hpp"
#include "gtk/app_pages.hpp"
#include "gtk/app_process.hpp"
#include "gtk/page_inspector.hpp"
#include "gtk/panel_desktop.hpp"
#include "gtk/screen_capture.hpp"
#include "gtk/test_desktop.hpp"
#include "gtk/x_client.hpp"
#include "gtk/xvfb.hpp"
#include "sni/main_loop.hpp"
#include "sni/private_bus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gtk_test {
namespace {

constexpr const char* connection_id = "3f1c9a52-7d1e-5b8a-9c4e-2a6b8d0f1e37";

// A Claude account whose stored reading leaves 29% of its five-hour window.
void store_reading(const std::filesystem::path& data_home) {
    const auto folder = data_home / "com.pelso.quota";
    std::filesystem::create_directories(folder);
    auto database = db::Database::open(folder / "pelso-quota.sqlite3");
    ASSERT_TRUE(database) << database.error();
    model::NewConnection account;
    account.id = connection_id;
    account.provider = model::Provider::Claude;
    account.label = "Claude";
    account.source_locator = "oauth";
    ASSERT_TRUE(database->upsert_connections({account}));
    model::QuotaReading reading;
    reading.source = "Claude subscription API";
    model::QuotaWindow window;
    window.key = "five_hour";
    window.label = "5-hour limit";
    window.used_percent = 71;
    reading.windows = {window};
    ASSERT_TRUE(database->save_reading(connection_id, reading));
}

// Where the tray shows something: the box of pixels that differ from the panel's own colour.
struct Drawn {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool empty() const { return right < left; }
};

bool differs(const Colour& a, const Colour& b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) > 0.15;
}

// The panel's colour is taken far from the tray, at its right end; its
// outermost rows and columns are left out, where a theme draws borders.
Drawn drawn_part(const desktop::Image& strip) {
    const int width = static_cast<int>(strip.width);
    const int height = static_cast<int>(strip.height);
    const Colour panel = colour_at(strip, width - 4, height / 2);
    Drawn box{width, height, -1, -1};
    for (int y = 2; y < height - 2; ++y)
        for (int x = 2; x < width - 2; ++x)
            if (differs(colour_at(strip, x, y), panel)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box.right < 0 ? Drawn{} : box;
}

// Pixels of the lower part of the box, where the title goes, whose
// lightness stands well apart from the panel's: text a person can read.
int readable_text(const desktop::Image& strip, const Drawn& box) {
    const double panel = colour_at(strip, static_cast<int>(strip.width) - 4, static_cast<int>(strip.height) / 2).lightness();
    int count = 0;
    for (int y = box.bottom - box.height() * 2 / 5; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            if (std::abs(colour_at(strip, x, y).lightness() - panel) > 0.5) ++count;
    return count;
}

// Pixels of the box's lower part that differ between two looks of the strip.
int changed_below(const desktop::Image& before, const desktop::Image& after, const Drawn& box) {
    int count = 0;
    for (int y = box.bottom - box.height() * 2 / 5; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            if (differs(colour_at(before, x, y), colour_at(after, x, y))) ++count;
    return count;
}

// Pixels of the provider's orange logo in the upper half of the box.
int logo_pixels(const desktop::Image& strip, const Drawn& box) {
    int count = 0;
    for (int y = box.top; y < box.top + box.height() / 2; ++y)
        for (int x = box.left; x <= box.right; ++x) {
            const Colour c = colour_at(strip, x, y);
            if (c.red > 0.7 && c.green > 0.3 && c.green < 0.6 && c.blue < 0.5) ++count;
        }
    return count;
}

// What is wrong with the titled icon as the strip shows it in `box`; empty when nothing is.
std::string titled_icon_faults(const desktop::Image& strip, const Drawn& box) {
    if (box.empty()) return "the tray shows nothing";
    std::string faults;
    const auto size = std::to_string(box.width()) + " x " + std::to_string(box.height());
    // The panel fits an item's pixmap into a square of its icon size.
    if (std::abs(box.width() - box.height()) > 3) faults += "not square: " + size + "; ";
    if (box.height() < 14) faults += "smaller than the panel's icon size: " + size + "; ";
    if (logo_pixels(strip, box) <= 4) faults += "no provider logo above the title; ";
    if (readable_text(strip, box) <= 20) faults += "no title under the logo that is readable on the panel; ";
    return faults;
}

class TraySession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(desktop_.failure(), "");
        peer_ = desktop_.bus().connect();
        ASSERT_TRUE(peer_);
        x_ = &desktop_.x();
        inspector_port_ = desktop_.inspector_port();
    }

    void start_panel(PanelDesktop::Options look) {
        panel_size_ = look.size;
        panel_ = std::make_unique<PanelDesktop>(environment_, home_ / "panel", look);
        ASSERT_EQ(panel_->failure(), "");
        ASSERT_TRUE(wait_until([&] { return registered_items().has_value(); })) << panel_log();
    }

    void start_app() {
        app_ = std::make_unique<AppProcess>(PELSO_QUOTA_EXE, environment_, home_ / "app.stderr");
        ASSERT_TRUE(app_->started()) << app_->failure();
        // The main window opens at start; out of the way, it leaves the panel in view.
        std::optional<unsigned long> main;
        ASSERT_TRUE(wait_until([&] { return (main = x_->find(main_title)) && x_->viewable(*main); }))
            << app_->stderr_text();
        x_->request_close(*main);
        ASSERT_TRUE(wait_until([&] { return !x_->viewable(*main); }));
    }

    // The watcher's list, as the panel's system tray keeps it; empty until it runs.
    std::optional<std::vector<std::string>> registered_items() {
        auto value = sni_test::property(peer_.get(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                        "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems");
        if (!value) return std::nullopt;
        std::vector<std::string> items;
        gsize count = 0;
        const gchar** names = g_variant_get_strv(value.get(), &count);
        for (gsize at = 0; at < count; ++at) items.emplace_back(names[at]);
        g_free(names);
        return items;
    }

    bool app_listed() {
        const auto items = registered_items();
        const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(app_->pid()) + "-1";
        return items && std::any_of(items->begin(), items->end(),
                                    [&](const std::string& item) { return item.find(name) != std::string::npos; });
    }

    desktop::Image panel_strip() {
        auto strip = capture_screen(desktop_.display(), 0, 0, Xvfb::width, panel_size_);
        return strip ? *strip : desktop::Image{};
    }

    // The strip once what the tray shows is `wanted` and holds still (two
    // looks in a row alike); the last look when it never is.
    Drawn settled(const std::function<bool(const Drawn&, const desktop::Image&)>& wanted, desktop::Image& strip) {
        Drawn box;
        desktop::Image before;
        wait_until([&] {
            before = std::move(strip);
            strip = panel_strip();
            box = drawn_part(strip);
            return wanted(box, strip) && strip.width == before.width && strip.rgba == before.rgba;
        });
        return box;
    }

    // A text property of the item as hosts read it ("Title", "Id").
    std::string item_text(const char* property) {
        const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(app_->pid()) + "-1";
        auto value = sni_test::property(peer_.get(), name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", property);
        return value ? g_variant_get_string(value.get(), nullptr) : "";
    }

    // In the test's home, which a failed test keeps.
    void keep_screenshot(const desktop::Image& strip, const std::string& name) {
        const auto path = home_ / ("tray_panel_" + name + ".png");
        if (save_png(strip, path)) std::cout << "[ screen ] " << path.string() << "\n";
    }

    // What the settings view does: a command of the app through its page.
    void invoke(const std::string& command, const std::string& arguments) {
        const PageInspector inspector(inspector_port_);
        Result<std::string> ready = fail("never asked");
        ASSERT_TRUE(wait_until([&] {
            ready = inspector.evaluate(main_page, "document.documentElement.dataset.pelsoReady");
            return ready && *ready == "1";
        })) << "the page's mark: " << ready.value_or(ready.error()) << "\n" << app_->stderr_text();
        const auto sent = inspector.evaluate_once_sent(
            main_page, "window.__PELSO_INTERNALS__.invoke('" + command + "', " + arguments + "), 'sent'");
        ASSERT_EQ(sent.value_or(sent.error()), "sent");
    }

    std::string panel_log() const { return panel_ ? panel_->logs() : ""; }

    // The panel's system tray is the host here.
    TestDesktop desktop_{TestDesktop::TrayHost::None};
    const testing_support::TempDir& home_ = desktop_.home();
    sni_test::Connection peer_;
    int inspector_port_ = 0;
    std::map<std::string, std::string>& environment_ = desktop_.environment();
    XClient* x_ = nullptr;
    std::unique_ptr<PanelDesktop> panel_;
    int panel_size_ = 0;
    std::unique_ptr<AppProcess> app_;
};

class TrayPanel : public TraySession, public ::testing::WithParamInterface<PanelDesktop::Options> {};

}  // namespace

void PrintTo(const PanelDesktop::Options& look, std::ostream* out) {
    *out << (look.dark_mode ? "dark" : "light") << " panel of " << look.size << " px";
    if (look.icon_size > 0) *out << ", icons of " << look.icon_size << " px";
    if (look.square_icons) *out << " in square cells";
}

namespace {

TEST_P(TrayPanel, ShowsTheRemainingPercentWithTheIcon) {
    const std::string look = std::string(GetParam().dark_mode ? "dark" : "light") +
                             (GetParam().square_icons ? "_default" : "");
    store_reading(home_ / "data");
    start_panel(GetParam());
    start_app();
    ASSERT_TRUE(wait_until([&] { return app_listed(); })) << app_->stderr_text() << panel_log();

    // The start-up refresh publishes the stored reading: "29%" under the logo.
    ASSERT_TRUE(wait_until([&] { return item_text("Title") == "29%"; })) << app_->stderr_text();
    desktop::Image strip;
    const Drawn titled = settled([](const Drawn& box, const desktop::Image& now) {
        return titled_icon_faults(now, box).empty();
    }, strip);
    keep_screenshot(strip, look);
    ASSERT_EQ(titled_icon_faults(strip, titled), "");

    // With no window to show, the title is the em dash and the icon stands alone.
    invoke("set_connection_enabled", std::string("{connectionId: '") + connection_id + "', enabled: false}");
    ASSERT_TRUE(wait_until([&] { return item_text("Title") == "\u2014"; })) << app_->stderr_text();
    const desktop::Image with_title = strip;
    const auto in_place = [&](const Drawn& box) {
        return box.left == titled.left && std::abs(box.height() - titled.height()) <= 2;
    };
    const Drawn plain = settled([&](const Drawn& box, const desktop::Image& now) {
        return changed_below(with_title, now, box) > 20 && in_place(box);
    }, strip);
    keep_screenshot(strip, look + "_plain");
    EXPECT_GT(changed_below(with_title, strip, plain), 20) << "the title is still drawn";
    EXPECT_EQ(plain.left, titled.left);
    EXPECT_NEAR(plain.height(), titled.height(), 2) << "the same place in the tray";
}

INSTANTIATE_TEST_SUITE_P(Panels, TrayPanel,
                         ::testing::Values(PanelDesktop::Options{.dark_mode = false},
                                           PanelDesktop::Options{.dark_mode = true},
                                           // Debian's default panel: small icons in square cells.
                                           PanelDesktop::Options{.dark_mode = true, .size = 26, .icon_size = 16,
                                                           .square_icons = true}),
                         [](const auto& look) {
                             return std::string(look.param.dark_mode ? "Dark" : "Light") +
                                    (look.param.square_icons ? "Default" : "");
                         });

TEST_F(TraySession, HidingTakesTheItemOffThePanelAndShowingBringsItBack) {
    start_panel({});
    start_app();
    ASSERT_TRUE(wait_until([&] { return app_listed(); })) << app_->stderr_text() << panel_log();
    EXPECT_EQ(item_text("Id"), "com.pelso.quota") << "hosts remember items by Id";
    desktop::Image strip;
    const auto shown = [](const Drawn& box, const desktop::Image&) { return !box.empty(); };
    ASSERT_FALSE(settled(shown, strip).empty());

    invoke("set_menu_bar_item_visible", "{visible: false}");
    EXPECT_TRUE(wait_until([&] { return !app_listed(); })) << "still in the watcher's list";
    const Drawn hidden = settled([](const Drawn& box, const desktop::Image&) { return box.empty(); }, strip);
    EXPECT_TRUE(hidden.empty()) << "the tray still shows " << hidden.width() << " x " << hidden.height();

    invoke("set_menu_bar_item_visible", "{visible: true}");
    EXPECT_TRUE(wait_until([&] { return app_listed(); })) << "not listed again";
    EXPECT_FALSE(settled(shown, strip).empty()) << "not shown again";
    EXPECT_TRUE(app_->running());
}

}  // namespace
}  // namespace gtk_test
