/*
 * Checks that PNG bytes decode to rows of 8-bit RGBA, whatever their colour type and depth, and
 * that damaged input gives an error text. Small images are encoded in memory with libpng and
 * decoded again, the bundled logos are decoded as they ship, and broken variants are cut or
 * altered from one of those logos.
 */
#include "desktop/decode_png.hpp"

#include "shell/logo_files.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One-row test images, written with libpng so every colour type and depth is real.
struct Encoding {
    int bit_depth;
    int colour_type;
    // Raw bytes as PNG packs them: 16-bit samples put the high byte first, and samples under 8
    // bits fill each byte from its high end.
    std::vector<unsigned char> row;
    std::vector<png_color> palette = {};
    // May be shorter than the palette; PNG treats the entries beyond its end as opaque.
    std::vector<unsigned char> palette_alpha = {};
};

// Called by libpng for each piece of output; the io pointer is the string registered in encode().
void append_to_string(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

std::string encode(const Encoding& e, png_uint_32 width) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_to_string, nullptr);
    png_set_IHDR(png, info, width, 1, e.bit_depth, e.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alpha must be set before png_write_info(), which writes them out ahead
    // of the pixel data.
    if (!e.palette.empty()) png_set_PLTE(png, info, e.palette.data(), static_cast<int>(e.palette.size()));
    if (!e.palette_alpha.empty())
        png_set_tRNS(png, info, e.palette_alpha.data(), static_cast<int>(e.palette_alpha.size()), nullptr);
    png_write_info(png, info);
    auto row = e.row;
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

TEST(DecodePng, EveryColourTypeAndDepthComesOutAs8BitRgba) {
    struct Case {
        const char* name;
        Encoding encoding;
        std::vector<unsigned char> want;  // two pixels
    };
    // Some expected values, worked out: 1-bit grey 0b01 holds the pixels 0 and 1, which stretch to
    // 0 and 255. The 16-bit sample 0x8080 is 32896, and 32896 / 257 = 128. Palette index 0 takes
    // alpha 128 from the table, while index 1 lies past its end and gets 255.
    const std::vector<Case> cases = {
        {"RGB gets opaque alpha", {8, PNG_COLOR_TYPE_RGB, {10, 20, 30, 200, 100, 50}},
         {10, 20, 30, 255, 200, 100, 50, 255}},
        {"RGBA is kept as it is, not premultiplied", {8, PNG_COLOR_TYPE_RGB_ALPHA, {10, 20, 30, 1, 200, 100, 50, 77}},
         {10, 20, 30, 1, 200, 100, 50, 77}},
        {"grey with alpha", {8, PNG_COLOR_TYPE_GRAY_ALPHA, {77, 128, 200, 255}},
         {77, 77, 77, 128, 200, 200, 200, 255}},
        {"1-bit grey", {1, PNG_COLOR_TYPE_GRAY, {0b0100'0000}}, {0, 0, 0, 255, 255, 255, 255, 255}},
        {"palette with a transparent entry",
         {8, PNG_COLOR_TYPE_PALETTE, {0, 1}, {{255, 0, 0}, {0, 0, 255}}, {128}},
         {255, 0, 0, 128, 0, 0, 255, 255}},
        {"16-bit RGB without gamma is scaled, not re-encoded",
         {16, PNG_COLOR_TYPE_RGB, {0x80, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0x40, 0x40, 0xC0, 0xC0, 0x10, 0x10}},
         {128, 0, 255, 255, 64, 192, 16, 255}},
    };
    for (const auto& c : cases) {
        const auto image = desktop::decode_png(encode(c.encoding, 2));
        ASSERT_TRUE(image) << c.name << ": " << image.error();
        EXPECT_EQ(image->width, 2u) << c.name;
        EXPECT_EQ(image->height, 1u) << c.name;
        EXPECT_EQ(image->rgba, c.want) << c.name;
    }
}

TEST(DecodePng, CommittedLogosAre128SquareAndOnlyCodexHasNoAlpha) {
    for (const auto key : logo_files::keys) {
        const auto bytes = logo_files::bytes(key);
        // Makes sure that offset 25 exists: 8 bytes of signature, 4 of length, 4 of chunk type, 4
        // each of width and height and 1 of bit depth come before the colour type.
        ASSERT_GT(bytes.size(), 26u) << key;
        // The colour type byte of the header chunk: 2 is RGB, 6 is RGBA.
        EXPECT_EQ(static_cast<int>(bytes[25]), key == "codex" ? 2 : 6) << key;
        const auto image = desktop::decode_png(bytes);
        ASSERT_TRUE(image) << key << ": " << image.error();
        EXPECT_EQ(image->width, 128u) << key;
        EXPECT_EQ(image->height, 128u) << key;
        ASSERT_EQ(image->rgba.size(), 128u * 128u * 4u) << key;
    }
    const auto codex = desktop::decode_png(logo_files::bytes("codex"));
    ASSERT_TRUE(codex);
    // Alpha is the fourth byte of each pixel, at 3, 7, 11 and so on. The assertion is fatal so
    // that a wrong image reports one byte, not thousands.
    for (std::size_t i = 3; i < codex->rgba.size(); i += 4) ASSERT_EQ(codex->rgba[i], 255) << "byte " << i;
}

TEST(DecodePng, BrokenBytesFailWithAText) {
    const auto good = logo_files::bytes("claude");
    auto bad_data = good;
    // XOR with a nonzero value changes the byte whatever it was.
    bad_data[good.size() / 2] = static_cast<char>(bad_data[good.size() / 2] ^ 0x5A);  // breaks the data's checksum
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The inputs fail at successive stages: no bytes at all, a wrong signature, a header cut after
    // 20 bytes where signature and header chunk need 33, missing pixel data, and altered pixel
    // data.
    for (const auto& c : std::vector<Case>{{"empty", ""},
                                           {"not a PNG", "GIF89a and then some"},
                                           {"only the signature and half a header", good.substr(0, 20)},
                                           {"cut off in the pixel data", good.substr(0, good.size() / 2)},
                                           {"a changed byte in the pixel data", bad_data}}) {
        const auto image = desktop::decode_png(c.bytes);
        ASSERT_FALSE(image) << c.name;
        // Only the prefix is fixed, so the text after it may differ with the cause.
        EXPECT_TRUE(image.error().starts_with("The PNG image cannot be read: ")) << c.name << ": " << image.error();
    }
}
