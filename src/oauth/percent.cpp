/*
 * Clamps by comparison, testing NaN first because it fails both range checks and would pass
 * through.
 */
#include "oauth/percent.hpp"

#include <cmath>

namespace oauth {

double clamp_percent(double percent) {
    if (std::isnan(percent)) return 0;
    if (percent < 0) return 0;
    if (percent > 100) return 100;
    return percent;
}

}  // namespace oauth
