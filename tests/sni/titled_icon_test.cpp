/*
 * Draws titles onto flat one-colour icons with titled_icon and judges the result by measuring it,
 * not by comparing it with a stored picture. icon() supplies the input, drawn() scans an output
 * for one colour through pixel() and returns a count with a bounding box, and the layout checks
 * compare those boxes. Since text, outline and icon are told apart by colour alone, the colours in
 * a case must stay further apart than the tolerance in drawn(). The last test checks title_colours
 * separately, as a plain table.
 */
#include "desktop/gtk/titled_icon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using desktop::Image;
using desktop::gtk::Rgb;
using desktop::gtk::TitleColours;
using desktop::gtk::titled_icon;

// An opaque icon of one colour.
std::shared_ptr<const Image> icon(std::uint32_t size) {
    auto image = std::make_shared<Image>();
    image->width = size;
    image->height = size;
    // Four bytes per pixel in the order red, green, blue, alpha, so size 32 gives 4096 bytes. The
    // test of the logo colour below repeats these values and has to change with them.
    for (std::uint32_t at = 0; at < size * size; ++at) image->rgba.insert(image->rgba.end(), {0xd9, 0x77, 0x57, 0xff});
    return image;
}

const unsigned char* pixel(const Image& image, std::uint32_t x, std::uint32_t y) {
    // Rows are stored top to bottom without padding: in an image 8 wide, pixel (2, 1) starts at
    // byte (1 * 8 + 2) * 4 = 40. The caller keeps x and y inside the image, and the pointer is
    // good only while rgba is left unchanged.
    return &image.rgba[(std::size_t{y} * image.width + x) * 4];
}

// The opaque pixels close to `colour`, and the box around them.
struct Drawn {
    int count = 0;
    // Starts inside out, so the first match replaces all four bounds. With no match they keep
    // these values, which is why callers check count before using the box.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};
Drawn drawn(const Image& image, const Rgb& colour) {
    Drawn found;
    // Colour parts run from 0 to 1 and bytes from 0 to 255: 0.1 becomes 25.5 and accepts 2 to 49,
    // while 1 accepts 232 to 255.
    const auto near = [](unsigned char have, double want) { return std::abs(have - want * 255) < 24; };
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const unsigned char* p = pixel(image, x, y);
            // Alpha below 240 is skipped, so half-transparent edge pixels do not widen the box.
            if (p[3] < 0xf0 || !near(p[0], colour.red) || !near(p[1], colour.green) || !near(p[2], colour.blue))
                continue;
            ++found.count;
            found.left = std::min(found.left, static_cast<int>(x));
            found.right = std::max(found.right, static_cast<int>(x));
            found.top = std::min(found.top, static_cast<int>(y));
            found.bottom = std::max(found.bottom, static_cast<int>(y));
        }
    }
    return found;
}

const TitleColours white_on_dark{{1, 1, 1}, {0.1, 0.1, 0.1}};

TEST(TitledIcon, NoReadingOrNoTitleLeavesThePlainIcon) {
    const auto plain = icon(32);
    for (const char* title : {"\u2014", ""}) {
        auto shown = titled_icon(plain, title, white_on_dark);
        ASSERT_TRUE(shown.has_value()) << title;
        // Compares addresses: the very same image must come back, not an equal copy.
        EXPECT_EQ(shown->get(), plain.get()) << "'" << title << "' is shown as is";
    }
    auto none = titled_icon(nullptr, "29%", white_on_dark);
    // A missing icon is a success that holds a null pointer, not an error, so the result is
    // checked first and the pointer inside it second.
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, nullptr) << "no icon, nothing to draw beside";
}

TEST(TitledIcon, DrawsTheTitleUnderTheShrunkIconInTheIconsSize) {
    const Rgb logo{0xd9 / 255.0, 0x77 / 255.0, 0x57 / 255.0};
    struct Case {
        std::uint32_t size;
        const char* title;
        TitleColours colours;
    };
    for (const auto& c : std::vector<Case>{{128, "29%", white_on_dark},
                                           {128, "100%", {{0.2, 0.2, 0.2}, {1, 1, 1}}},
                                           {128, "7%", white_on_dark},
                                           {32, "29%", white_on_dark}}) {
        const std::string what = std::to_string(c.size) + " " + c.title;
        auto shown = titled_icon(icon(c.size), c.title, c.colours);
        ASSERT_TRUE(shown.has_value()) << what << ": " << shown.error();
        // The first star opens the result, the second the shared pointer.
        const Image& image = **shown;
        ASSERT_EQ(image.width, c.size) << what << ": hosts fit pixmaps into a square";
        ASSERT_EQ(image.height, c.size) << what;
        // Must hold before drawn() runs, because pixel() indexes by width and height without
        // looking at the buffer's length.
        ASSERT_EQ(image.rgba.size(), std::size_t{c.size} * c.size * 4) << what;

        const Drawn text = drawn(image, c.colours.text);
        const Drawn edge = drawn(image, c.colours.outline);
        const Drawn icon_part = drawn(image, logo);
        ASSERT_GT(text.count, 0) << what;
        ASSERT_GT(edge.count, 0) << what << ": the outline";
        ASSERT_GT(icon_part.count, 0) << what << ": the icon";
        EXPECT_GE(text.top, static_cast<int>(c.size / 2)) << what << ": the title keeps to the lower half";
        EXPECT_LT(icon_part.bottom, text.top) << what << ": the icon stays above the title";
        // Both bounds are inclusive, hence the + 1: at size 128, columns 32 to 95 make exactly the
        // 64 required.
        EXPECT_GE(text.right - text.left + 1, static_cast<int>(c.size / 2)) << what << ": as wide as it fits";
        EXPECT_GT(text.left, 0) << what << ": with room for the outline";
        EXPECT_LT(text.right, static_cast<int>(c.size) - 1) << what;
    }
}

TEST(TitledIcon, RefusesPixelsThatDoNotFillTheSize) {
    auto broken = std::make_shared<Image>(*icon(8));
    // Leaves 255 of the 256 bytes that 8 by 8 pixels need.
    broken->rgba.pop_back();
    auto shown = titled_icon(broken, "29%", white_on_dark);
    ASSERT_FALSE(shown.has_value());
    EXPECT_EQ(shown.error(), "The tray icon's pixel data does not match its size.");
}

TEST(TitleColours, PanelColourWithAnOutlineOfTheOppositeLightness) {
    struct Case {
        const char* what;
        std::optional<Rgb> panel_text;
        TitleColours want;
    };
    // Green and blue have the same plain average, one third, yet need opposite outlines, so
    // lightness has to weigh the channels differently. In each case with a known panel colour that
    // colour comes back unchanged as the text.
    for (const auto& c : std::vector<Case>{
             {"unknown panel: white edged dark", std::nullopt, {{1, 1, 1}, {0.1, 0.1, 0.1}}},
             {"dark text of a light panel", Rgb{0.18, 0.2, 0.21}, {{0.18, 0.2, 0.21}, {1, 1, 1}}},
             {"light text of a dark panel", Rgb{0.93, 0.93, 0.93}, {{0.93, 0.93, 0.93}, {0.1, 0.1, 0.1}}},
             {"saturated green reads as light", Rgb{0, 1, 0}, {{0, 1, 0}, {0.1, 0.1, 0.1}}},
             {"saturated blue reads as dark", Rgb{0, 0, 1}, {{0, 0, 1}, {1, 1, 1}}},
         }) {
        EXPECT_EQ(desktop::gtk::title_colours(c.panel_text), c.want) << c.what;
    }
}

}  // namespace
