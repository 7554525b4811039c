/*
 * Checks the rounding of tray logos and the cache that holds them. Images made from pixel
 * coordinates, with one alpha for all pixels, show exactly which bytes rounding changes, and a
 * table of hand-worked values pins the fade at the corners. The same values are then expected from
 * a real decoded logo. The cache tests build on both: a logo must be decoded and rounded to get
 * in, and one that cannot be decoded is left out without harm to the others.
 */
#include "shell/tray_icons.hpp"

#include "context/context.hpp"
#include "logo_files.hpp"
#include "desktop/decode_png.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Colour bytes are built from the coordinates, so a pixel that was moved or recoloured shows up in
// a byte comparison. The largest side used is 200, so each coordinate fits in a byte.
desktop::Image filled(std::uint32_t width, std::uint32_t height, unsigned char alpha) {
    desktop::Image image{width, height, {}};
    image.rgba.reserve(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            image.rgba.insert(image.rgba.end(), {static_cast<unsigned char>(x), static_cast<unsigned char>(y),
                                                 static_cast<unsigned char>(x ^ y), alpha});
    return image;
}

unsigned char alpha_at(const desktop::Image& image, std::uint32_t x, std::uint32_t y) {
    // Rows follow one another with four bytes a pixel, alpha last. For (8, 8) in a width of 128
    // the index is (8 x 128 + 8) x 4 + 3 = 4131.
    return image.rgba[(std::size_t{y} * image.width + x) * 4 + 3];
}

}  // namespace

TEST(Rounded, FadesTheCornersOverOnePixelAndKeepsTheRest) {
    // Worked out by hand from the corner circles' radius 0.225 x the shorter side.
    // (8, 8) in 128 x 128: r = 28.8, centre (8.5, 8.5) lies 28.709 from (28.8, 28.8),
    // coverage 28.8 - 28.709 + 0.5 = 0.5915; 0.5915 x 255 = 150.8 -> 151, x 100 = 59.1 -> 59.
    struct Case {
        std::uint32_t width, height;
        unsigned char alpha;
        std::uint32_t x, y;
        unsigned char want;
    };
    // In 200 x 100 the radius is 0.225 x 100 = 22.5. The centre of (6, 6) is (6.5, 6.5), 16 away
    // from the circle's centre on both axes, so 22.627 in all; coverage is 22.5 - 22.627 + 0.5 =
    // 0.3726, and x 255 gives 95. Pixel (193, 6) mirrors it, as 199 - 193 = 6.
    const std::vector<Case> cases = {
        {128, 128, 255, 64, 64, 255},   // the middle
        {128, 128, 255, 0, 0, 0},       // the corners
        {128, 128, 255, 127, 0, 0},
        {128, 128, 255, 0, 127, 0},
        {128, 128, 255, 127, 127, 0},
        {128, 128, 255, 0, 64, 255},    // the straight edges stay opaque
        {128, 128, 255, 64, 0, 255},
        {128, 128, 255, 127, 64, 255},
        {128, 128, 255, 8, 8, 151},
        {128, 128, 255, 119, 8, 151},   // mirrored
        {128, 128, 255, 28, 0, 255},    // coverage 0.9984: 254.59 rounds up
        {128, 128, 255, 2, 16, 68},     // 67.80
        {128, 128, 255, 20, 1, 195},    // 195.37
        {128, 128, 255, 12, 5, 220},    // 220.44
        {128, 128, 255, 1, 15, 0},
        {128, 128, 255, 127, 100, 247}, // 247.40
        {128, 128, 100, 8, 8, 59},      // coverage times the pixel's own alpha
        {128, 128, 100, 28, 0, 100},    // 99.84
        {128, 128, 100, 4, 13, 58},     // 58.45
        {128, 128, 100, 2, 17, 68},     // 67.52
        {128, 128, 100, 12, 4, 4},      // 3.94
        {200, 100, 255, 6, 6, 95},      // the shorter side sets the radius: r = 22.5
        {200, 100, 255, 193, 6, 95},
        {200, 100, 255, 199, 99, 0},
        {200, 100, 255, 0, 50, 255},
        {200, 100, 255, 23, 0, 255},
    };
    for (const auto& c : cases) {
        const auto image = tray_icons::rounded(filled(c.width, c.height, c.alpha));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        // Compared as int, because a failure would otherwise print the bytes as characters.
        EXPECT_EQ(static_cast<int>(alpha_at(image, c.x, c.y)), static_cast<int>(c.want))
            << c.width << " x " << c.height << " alpha " << static_cast<int>(c.alpha) << " at (" << c.x << ", "
            << c.y << ")";
    }
}

TEST(Rounded, LeavesColourBytesAndTransparentPixelsAlone) {
    const auto before = filled(128, 128, 255);
    const auto after = tray_icons::rounded(before);
    ASSERT_EQ(after.rgba.size(), before.rgba.size());
    for (std::size_t i = 0; i < before.rgba.size(); ++i) {
        // Every fourth byte is alpha, which rounding may change. ASSERT stops at the first
        // difference instead of listing up to 49,152 of them.
        if (i % 4 == 3) continue;
        ASSERT_EQ(after.rgba[i], before.rgba[i]) << "byte " << i;
    }

    // Coverage multiplies the pixel's alpha, so a transparent pixel stays at 0 both inside and
    // outside the corners.
    const auto clear = tray_icons::rounded(filled(128, 128, 0));
    for (std::size_t i = 3; i < clear.rgba.size(); i += 4) ASSERT_EQ(clear.rgba[i], 0) << "byte " << i;
}

TEST(Rounded, EmptyOrMismatchedImagesComeBackUnchanged) {
    struct Case {
        const char* name;
        desktop::Image image;
    };
    // A 2 x 2 image needs 2 x 2 x 4 = 16 bytes, and the last case has 4. Rounding has to compare
    // the sizes before it touches a pixel, or it would write past the end.
    for (const auto& c : std::vector<Case>{{"0 x 0", {0, 0, {}}},
                                           {"no rows", {4, 0, {}}},
                                           {"fewer bytes than pixels", {2, 2, {1, 2, 3, 4}}}}) {
        const auto image = tray_icons::rounded(c.image);
        EXPECT_EQ(image.width, c.image.width) << c.name;
        EXPECT_EQ(image.height, c.image.height) << c.name;
        EXPECT_EQ(image.rgba, c.image.rgba) << c.name;
    }
}

TEST(Rounded, TheOpaqueCodexLogoGetsRoundCorners) {
    auto decoded = desktop::decode_png(logo_files::bytes("codex"));
    ASSERT_TRUE(decoded) << decoded.error();
    // The corner must be opaque beforehand; otherwise the 0 expected below could come from the
    // logo itself and not from rounding.
    ASSERT_EQ(alpha_at(*decoded, 0, 0), 255);
    const auto image = tray_icons::rounded(std::move(*decoded));
    EXPECT_EQ(alpha_at(image, 0, 0), 0);
    EXPECT_EQ(alpha_at(image, 127, 127), 0);
    EXPECT_EQ(alpha_at(image, 8, 8), 151);
    EXPECT_EQ(alpha_at(image, 64, 64), 255);
    EXPECT_EQ(alpha_at(image, 0, 64), 255);
}

TEST(IconCache, LeavesOutALogoThatDoesNotDecode) {
    const auto claude = logo_files::bytes("claude");
    const auto gemini = logo_files::bytes("gemini-cli");
    // The broken logo has a PNG signature but no image behind it, and it stands between two good
    // ones, so building must carry on after a failure.
    const std::vector<tray_icons::Logo> logos = {
        {"claude", claude}, {"codex", "\x89PNG\r\n\x1a\n and nothing else"}, {"gemini-cli", gemini}};
    const auto icons = tray_icons::build_cache(logos);

    std::vector<std::string> keys;
    for (const auto& [key, image] : icons) keys.push_back(key);
    // Input order and sorted order are the same for these keys, so this does not settle which of
    // the two the cache follows.
    EXPECT_EQ(keys, (std::vector<std::string>{"claude", "gemini-cli"}));
    for (const auto& [key, image] : icons) {
        ASSERT_TRUE(image) << key;
        EXPECT_EQ(image->width, 128u) << key;
        EXPECT_EQ(alpha_at(*image, 0, 0), 0) << key << " is rounded";
        EXPECT_EQ(alpha_at(*image, 64, 64), 255) << key;
    }
}

TEST(IconCache, HoldsEveryEmbeddedLogoRounded) {
    const auto& icons = tray_icons::cache();
    EXPECT_EQ(&icons, &tray_icons::cache()) << "built once";
    for (const auto key : logo_files::keys) {
        const bool embedded = context::asset("/providers/" + std::string(key) + ".png").has_value();
        const auto found = icons.find(key);
        // Holds in both directions: an embedded logo must be in the cache, and one that is not
        // embedded must be missing. A build without the embedded page therefore passes with no
        // logo at all.
        ASSERT_EQ(found != icons.end(), embedded) << key;
        if (!embedded) continue;
        EXPECT_EQ(found->second->width, 128u) << key;
        EXPECT_EQ(found->second->height, 128u) << key;
        EXPECT_EQ(alpha_at(*found->second, 0, 0), 0) << key;
    }
    // The loop above looks only for known keys; this one makes sure that the cache holds no
    // others.
    for (const auto& [key, image] : icons)
        EXPECT_NE(std::find(std::begin(logo_files::keys), std::end(logo_files::keys), key), std::end(logo_files::keys))
            << key;
}
