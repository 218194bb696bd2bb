// What a chromaticity is.
#include "colour/kro_chromaticity.h"

const char kKroNoChromaticityText[] = "is no chromaticity (x > 0, y > 0, x + y < 1)";

bool KROIsWhiteChromaticity(KroXyStruct xy) {
    // The strict sum keeps z = 1 - x - y above 0: x = y = 0.5 adds up to exactly 1 and is refused
    // here, while KROIsPrimaryChromaticity takes it. NaN fails every comparison.
    return xy.x > 0.0 && xy.y > 0.0 && xy.x + xy.y < 1.0;
}

bool KROIsPrimaryChromaticity(KroXyStruct xy) {
    return xy.x > 0.0 && xy.y > 0.0 && xy.x + xy.y <= 1.0;
}

bool KRONamedWhite(const std::string& text, KroXyStruct* white) {
    if (text == "d65" || text == "D65") {
        *white = KroXyStruct{0.3127, 0.3290};
        return true;
    }
    if (text == "d50" || text == "D50") {
        *white = KroXyStruct{0.3457, 0.3585};
        return true;
    }
    return false;
}
