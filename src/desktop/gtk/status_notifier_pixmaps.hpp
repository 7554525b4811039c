#pragma once

#include "desktop/image.hpp"
#include "glib_owned/owned.hpp"
#include "support/result.hpp"

#include <glib.h>

namespace desktop::gtk::sni {

// A new floating value: no pixmaps.
GVariant* empty_pixmaps();
// The item's pixmap list for the image, none for no image; fails when the
// pixels do not fill the image's size.
Result<glib_owned::Variant> pixmaps_of(const Image* image);

}  // namespace desktop::gtk::sni
