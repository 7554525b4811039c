#include "context/context.hpp"
#include "context/window_icon_png.hpp"
#include "desktop/decode_png.hpp"

namespace context {

std::optional<desktop::Image> default_window_icon() {
    // Decoded once, on first use, then shared; the function-local static
    // makes that safe from any thread.
    static const std::optional<desktop::Image> icon = []() -> std::optional<desktop::Image> {
        auto decoded = desktop::decode_png(window_icon_png());
        if (!decoded) return std::nullopt;
        return std::move(*decoded);
    }();
    return icon;
}

}  // namespace context
