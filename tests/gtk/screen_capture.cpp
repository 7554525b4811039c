/*
 * Copies a rectangle of the root window into an RGBA image over an X connection of its own, writes
 * such images as PNG, and reads single pixels back as fractions. Rows are packed without padding,
 * four bytes a pixel, and both readers below rely on that.
 */
#include "gtk/screen_capture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace gtk_test {

std::optional<desktop::Image> capture_screen(const std::string& display, int x, int y, int width, int height) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return std::nullopt;
    // The rectangle must lie within the screen: otherwise the server answers BadMatch, and Xlib's
    // default error handler ends the process.
    XImage* shot = XGetImage(connection, DefaultRootWindow(connection), x, y, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap);
    std::optional<desktop::Image> image;
    if (shot != nullptr) {
        image.emplace();
        image->width = static_cast<std::uint32_t>(width);
        image->height = static_cast<std::uint32_t>(height);
        image->rgba.reserve(std::size_t{image->width} * image->height * 4);
        // A 24-bit TrueColor screen: red, green and blue in the masks' places.
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const unsigned long pixel = XGetPixel(shot, column, row);
                // The shifts assume red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
                // 0x336699 becomes 0x33, 0x66, 0x99.
                image->rgba.push_back(static_cast<unsigned char>((pixel & shot->red_mask) >> 16));
                image->rgba.push_back(static_cast<unsigned char>((pixel & shot->green_mask) >> 8));
                image->rgba.push_back(static_cast<unsigned char>(pixel & shot->blue_mask));
                image->rgba.push_back(0xff);
            }
        }
        XDestroyImage(shot);
    }
    XCloseDisplay(connection);
    return image;
}

bool save_png(const desktop::Image& image, const std::filesystem::path& path) {
    // The pixbuf borrows the image's bytes without copying, hence no destroy function; the image
    // must outlive it.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                 static_cast<int>(image.width), static_cast<int>(image.height),
                                                 static_cast<int>(image.width * 4), nullptr, nullptr);
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr) != FALSE;
    g_object_unref(pixbuf);
    return saved;
}

Colour colour_at(const desktop::Image& image, int x, int y) {
    // The point must be inside the image, as nothing checks it. In an image 100 wide, (3, 2)
    // starts at byte (2 * 100 + 3) * 4 = 812.
    const unsigned char* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4];
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
}

}  // namespace gtk_test
