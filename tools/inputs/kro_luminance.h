// For the readers of measured files (tools/inputs) and the commands that
// make a file's luminances absolute: the white-luminance factor, applied
// in one place.
//
// A file normalised to white Y = 100 is made absolute (cd/m2) by its
// white's luminance L (LUMINANCE_XYZ_CDM2's Y, or --white-luminance): every
// X, Y and Z, or the Y of xyY, multiplied by L / 100, one rounding each.
#ifndef KRO_TOOLS_INPUTS_KRO_LUMINANCE_H
#define KRO_TOOLS_INPUTS_KRO_LUMINANCE_H

#include <cstddef>

#include "engine/kro_types.h"

// L / 100.
inline double KROWhiteLuminanceFactor(double whiteLuminance) {
    return whiteLuminance / 100.0;
}

// X, Y and Z each times `factor`.
inline KroTripleStruct KROApplyWhiteLuminanceXyz(const KroTripleStruct& xyz, double factor) {
    return KroTripleStruct{xyz.c0 * factor, xyz.c1 * factor, xyz.c2 * factor};
}

// Y of xyY times `factor`; the chromaticity kept.
inline KroTripleStruct KROApplyWhiteLuminanceXyy(const KroTripleStruct& xyy, double factor) {
    return KroTripleStruct{xyy.c0, xyy.c1, xyy.c2 * factor};
}

// Every xyY of `values[0 .. count - 1]` made absolute in place.
inline void KROApplyWhiteLuminanceXyy(KroTripleStruct* values, size_t count, double factor) {
    for (size_t i = 0; i < count; ++i) {
        values[i] = KROApplyWhiteLuminanceXyy(values[i], factor);
    }
}

#endif  // KRO_TOOLS_INPUTS_KRO_LUMINANCE_H
