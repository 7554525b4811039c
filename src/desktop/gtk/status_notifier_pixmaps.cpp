/*
 * Converts an RGBA image into the pixmap array a tray item publishes, refusing one whose byte
 * count does not match its dimensions.
 */
#include "desktop/gtk/status_notifier_pixmaps.hpp"

#include <cstdint>
#include <limits>
#include <vector>

namespace desktop::gtk::sni {

using VariantPtr = glib_owned::Variant;

GVariant* empty_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// The item's pixmap list: one ARGB32 image, bytes in network order (A, R, G, B).
Result<VariantPtr> pixmaps_of(const Image* image) {
    if (image == nullptr) return VariantPtr(g_variant_ref_sink(empty_pixmaps()));
    constexpr auto int_max = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    // A 64 by 64 image needs 16384 bytes. With both sides limited to 2^31 - 1, the product stays
    // below 2^64.
    const std::uint64_t bytes = std::uint64_t{image->width} * image->height * 4;
    if (image->width > int_max || image->height > int_max || image->rgba.size() != bytes)
        return fail("The tray icon's pixel data does not match its size.");

    std::vector<unsigned char> argb(image->rgba.size());
    // R, G, B, A of 10, 20, 30, 255 becomes 255, 10, 20, 30.
    for (std::size_t at = 0; at + 3 < argb.size(); at += 4) {
        argb[at] = image->rgba[at + 3];
        argb[at + 1] = image->rgba[at];
        argb[at + 2] = image->rgba[at + 1];
        argb[at + 3] = image->rgba[at + 2];
    }
    // Copies the bytes, so argb may go out of scope.
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    GVariant* pixmap = g_variant_new("(ii@ay)", static_cast<gint32>(image->width),
                                     static_cast<gint32>(image->height), data);
    return VariantPtr(g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1)));
}

}  // namespace desktop::gtk::sni
