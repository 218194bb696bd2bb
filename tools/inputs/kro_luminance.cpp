// White luminances and chart depths.
#include "inputs/kro_luminance.h"

#include <cmath>

// Checks white luminances and chart depths against their allowed values, and makes a list of xyY
// values absolute in place with one factor computed up front.
const char kKroNoLuminanceText[] =
    "is no display's white luminance (cd/m2 above 0.5, up to 1000000)";

bool KROIsWhiteLuminance(double value) {
    // The lower bound is exclusive, the upper inclusive: 0.5 fails, 1000000 passes.
    return std::isfinite(value) && value > kKroMinWhiteLuminance &&
           value <= kKroMaxWhiteLuminance;
}

void KROApplyWhiteLuminance(double whiteLuminance, KroTripleStruct* xyy, int32_t count) {
    const double factor = KROWhiteLuminanceFactor(whiteLuminance);
    for (int32_t i = 0; i < count; ++i) {
        xyy[i] = KROApplyWhiteLuminanceXyy(xyy[i], factor);
    }
}

bool KROIsChartDepth(int32_t bits) {
    for (int32_t depth : kKroChartDepths) {
        if (bits == depth) {
            return true;
        }
    }
    return false;
}
