#include "desktop/decode_png.hpp"

#include <png.h>

#include <cstddef>
#include <string>

namespace desktop {
namespace {

// Icons are small; this keeps a hostile header from asking for gigabytes.
constexpr png_uint_32 max_side = 8192;

// libpng's simplified reader keeps its state behind the image; freeing twice is harmless.
class ReadState {
public:
    ReadState() { image_.version = PNG_IMAGE_VERSION; }
    ~ReadState() { png_image_free(&image_); }
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;
    png_image& image() { return image_; }

private:
    png_image image_{};
};

std::string read_failure(const png_image& image) {
    return std::string("The PNG image cannot be read: ") + image.message;
}

}  // namespace

Result<Image> decode_png(std::string_view bytes) {
    ReadState state;
    png_image& image = state.image();
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return fail(read_failure(image));
    if (image.width == 0 || image.height == 0 || image.width > max_side || image.height > max_side)
        return fail("The PNG image is too large.");

    image.format = PNG_FORMAT_RGBA;
    // Without this libpng takes 16-bit samples as linear light and re-encodes them.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    desktop::Image decoded{image.width, image.height, {}};
    decoded.rgba.resize(std::size_t{image.width} * image.height * 4);
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) return fail(read_failure(image));
    return decoded;
}

}  // namespace desktop
