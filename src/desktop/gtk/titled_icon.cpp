/*
 * Builds a new image of the icon's own size, with the icon shrunk at the top and the title drawn
 * in outlined bold letters along the bottom. The straight-alpha pixels are turned into a
 * premultiplied cairo surface, painted onto a second surface together with the text, and turned
 * back at the end. The text comes first in the layout: it is measured at a trial size, scaled to
 * fit, and the icon then gets the height left over. Inputs that leave nothing to draw return the
 * caller's icon itself, while mismatched pixel data and cairo errors come back as failures.
 */
#include "desktop/gtk/titled_icon.hpp"

#include "glib_owned/owned.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace desktop::gtk {

namespace {

constexpr std::string_view no_reading = "\u2014";
// The most of the height the title takes; the icon keeps the rest.
constexpr double text_share = 0.5;
// A 48 pixel icon gives 2 pixels on each side.
constexpr double outline = 1.0 / 24;  // of the icon's side, on each side of the glyphs' edge

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
struct CairoDestroy {
    void operator()(cairo_t* cr) const noexcept { cairo_destroy(cr); }
};
using Cairo = std::unique_ptr<cairo_t, CairoDestroy>;
using Layout = glib_owned::Object<PangoLayout>;

// The weights add up to 1, so channels from 0 to 1 give a result from 0 to 1; green counts most.
double lightness(const Rgb& colour) { return 0.2126 * colour.red + 0.7152 * colour.green + 0.0722 * colour.blue; }

// Cairo keeps its first error and ignores later drawing, so one check after the last call covers
// the whole drawing.
bool failed(cairo_t* cr) {
    return cairo_status(cr) != CAIRO_STATUS_SUCCESS || cairo_surface_status(cairo_get_target(cr)) != CAIRO_STATUS_SUCCESS;
}

// Glyph shapes that do not depend on the screen's hinting, so they scale well.
void set_text(PangoLayout* layout, std::string_view title, double pixel_size) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
    // An absolute size is in device units, so the screen's resolution does not change it.
    pango_font_description_set_absolute_size(font, pixel_size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // The length goes along because a string_view need not end in a null byte.
    pango_layout_set_text(layout, title.data(), static_cast<int>(title.size()));
    // The layout caches its measurements; without this call it could go on using those from before
    // the font options changed.
    pango_layout_context_changed(layout);
}

// The box of the pixels actually inked, relative to the layout's origin; its x and y are often not
// 0, and blank text gives an empty box.
PangoRectangle ink_of(PangoLayout* layout) {
    PangoRectangle ink{};
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    return ink;
}

// cairo keeps premultiplied alpha in native-endian 32-bit words.
Surface surface_of(const Image& image) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width),
                                               static_cast<int>(image.height)));
    // A failed surface has no pixel data to write to; the caller finds the error in its status.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    // Rows may be padded, so they are stepped by the stride and not by width * 4.
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const unsigned char* in = &image.rgba[(std::size_t{y} * image.width + x) * 4];
            const std::uint32_t alpha = in[3];
            // Rounds to the nearest step: channel 200 at alpha 128 gives (25600 + 127) / 255 =
            // 100.
            auto scaled = [alpha](std::uint32_t channel) { return (channel * alpha + 127) / 255; };
            const std::uint32_t word = alpha << 24 | scaled(in[0]) << 16 | scaled(in[1]) << 8 | scaled(in[2]);
            std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, &word, 4);
        }
    }
    // Tells cairo that the pixels changed behind its back, as the flush above did for pending
    // drawing.
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// Undoes the premultiplication of surface_of. The surface must be an image surface without an
// error, which titled_icon checks first.
Image image_of(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    Image image;
    image.width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
    image.height = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
    image.rgba.resize(std::size_t{image.width} * image.height * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::uint32_t word = 0;
            std::memcpy(&word, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, 4);
            const std::uint32_t alpha = word >> 24;
            unsigned char* out = &image.rgba[(std::size_t{y} * image.width + x) * 4];
            if (alpha == 0) continue;  // stays 0, 0, 0, 0
            // Dividing by alpha restores the channel, with some loss: 100 at alpha 128 becomes
            // 25564 / 128 = 199, where 200 went in. The cap holds a channel larger than its alpha
            // within a byte.
            auto plain = [alpha](std::uint32_t channel) {
                return static_cast<unsigned char>(std::min<std::uint32_t>(255, (channel * 255 + alpha / 2) / alpha));
            };
            out[0] = plain(word >> 16 & 0xff);
            out[1] = plain(word >> 8 & 0xff);
            out[2] = plain(word & 0xff);
            out[3] = static_cast<unsigned char>(alpha);
        }
    }
    return image;
}

}  // namespace

TitleColours title_colours(std::optional<Rgb> panel_text) {
    constexpr Rgb white{1, 1, 1};
    constexpr Rgb dark{0.1, 0.1, 0.1};
    if (!panel_text) return {white, dark};
    // A light text such as 0.9, 0.9, 0.9 gets the dark outline; a lightness of exactly 0.5 still
    // gets white.
    return {*panel_text, lightness(*panel_text) > 0.5 ? dark : white};
}

// The dash must be the whole title: one inside a longer title is drawn. A title of spaces passes
// here and is caught by the ink measurement.
bool drawable_title(std::string_view title) { return !title.empty() && title != no_reading; }

Result<std::shared_ptr<const Image>> titled_icon(const std::shared_ptr<const Image>& icon, std::string_view title,
                                                 const TitleColours& colours) {
    if (!icon || icon->width == 0 || icon->height == 0 || !drawable_title(title)) return icon;
    // surface_of indexes the pixels by width and height alone, so a shorter buffer would be read
    // past its end.
    if (icon->rgba.size() != std::size_t{icon->width} * icon->height * 4)
        return fail("The tray icon's pixel data does not match its size.");
    const double width = icon->width;
    const double height = icon->height;
    const double line = std::min(width, height) * outline;

    // The title as large as the width allows, up to its share of the height.
    Surface canvas(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(icon->width),
                                              static_cast<int>(icon->height)));
    Cairo cr(cairo_create(canvas.get()));
    Layout layout(pango_cairo_create_layout(cr.get()));
    // Trial run with the font as large as the icon is high; glyph sizes grow in step with the font
    // size, so one measurement gives the final scale.
    set_text(layout.get(), title, height);
    const PangoRectangle sample = ink_of(layout.get());
    if (sample.height <= 0 || sample.width <= 0) return icon;  // nothing the font could show
    const double room = width - 2 * line;
    // For a 48 x 48 icon and a sample 60 wide and 34 high: min(24 / 34, 44 / 60) = 0.71, so the
    // height decides and the font becomes about 34 pixels.
    const double scale = std::min(height * text_share / sample.height, room / sample.width);
    set_text(layout.get(), title, height * scale);
    const PangoRectangle ink = ink_of(layout.get());

    // The icon shrinks into the square above the title, centred.
    const double text_top = height - line - ink.height;
    // With ink 24 high in that icon, text_top is 22 and the side is 22 - 4 = 18. The lower bound
    // of 1 matters for tiny icons, where a zero scale would put cairo into an error state.
    const double side = std::max(1.0, std::min(width, text_top - 2 * line));
    Surface picture = surface_of(*icon);
    cairo_save(cr.get());
    cairo_translate(cr.get(), std::round((width - side) / 2), 0);
    cairo_scale(cr.get(), side / width, side / height);
    // The source is fixed to the transformation in force now, so the move and scale must come
    // before it. The filter below belongs to this source and must follow it.
    cairo_set_source_surface(cr.get(), picture.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_BEST);
    cairo_paint(cr.get());
    cairo_restore(cr.get());

    // Subtracting the ink's offset puts the inked box, not the layout's origin, at the wanted
    // place.
    cairo_move_to(cr.get(), std::round((width - ink.width) / 2) - ink.x, std::round(text_top) - ink.y);
    pango_cairo_layout_path(cr.get(), layout.get());
    cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr.get(), 2 * line);
    cairo_set_source_rgb(cr.get(), colours.outline.red, colours.outline.green, colours.outline.blue);
    // The stroke is centred on the glyphs' edge, so half its width falls inside them. Filling
    // afterwards covers that half and keeps the letters at full weight; the path is preserved for
    // that fill.
    cairo_stroke_preserve(cr.get());
    cairo_set_source_rgb(cr.get(), colours.text.red, colours.text.green, colours.text.blue);
    cairo_fill(cr.get());
    if (failed(cr.get()) || cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
        return fail("Could not draw the tray item's title.");
    return std::make_shared<const Image>(image_of(canvas.get()));
}

}  // namespace desktop::gtk
