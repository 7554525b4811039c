#pragma once

#include "desktop/image.hpp"
#include "support/result.hpp"

#include <memory>
#include <optional>
#include <string_view>

// The tray item's title drawn into its image, for hosts that show no label.
namespace desktop::gtk {

// A colour with channels from 0 to 1.
struct Rgb {
    double red = 0;
    double green = 0;
    double blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct TitleColours {
    Rgb text;
    Rgb outline;  // keeps the text readable where the guess of the panel's colour is wrong
    friend bool operator==(const TitleColours&, const TitleColours&) = default;
};

// The panel's own text colour where it is known, with an outline of the
// opposite lightness; white with a dark outline otherwise.
TitleColours title_colours(std::optional<Rgb> panel_text);

// Whether a title reads as text beside the icon: not empty, not the em dash
// that stands for "no reading".
bool drawable_title(std::string_view title);

// The icon shrunk above `title`, in the icon's own size: the hosts that show
// no label (xfce4-panel, KDE Plasma) fit every pixmap into a square, so a
// title beside the icon would shrink with it past reading. The icon itself
// when the title is not drawable or there is no icon.
Result<std::shared_ptr<const Image>> titled_icon(const std::shared_ptr<const Image>& icon, std::string_view title,
                                                 const TitleColours& colours);

}  // namespace desktop::gtk
