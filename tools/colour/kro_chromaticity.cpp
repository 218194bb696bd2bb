// What a chromaticity is.
#include "colour/kro_chromaticity.h"

const char kKroNoChromaticityText[] = "is no chromaticity (x > 0, y > 0, x + y < 1)";

bool KROIsWhiteChromaticity(KroXyStruct xy) {
    return xy.x > 0.0 && xy.y > 0.0 && xy.x + xy.y < 1.0;
}

bool KROIsPrimaryChromaticity(KroXyStruct xy) {
    return xy.x > 0.0 && xy.y > 0.0 && xy.x + xy.y <= 1.0;
}
