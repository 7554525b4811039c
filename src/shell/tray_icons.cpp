#include "shell/tray_icons.hpp"

namespace tray_icons {

const Cache& cache() {
    // The provider logos are embedded with the page's assets; none are built in yet.
    static const Cache icons;
    return icons;
}

}  // namespace tray_icons
