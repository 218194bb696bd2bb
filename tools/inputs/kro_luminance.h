// For the readers of measurement files (tools/inputs), the operations and
// the front doors that take a white luminance or a chart's depth as a
// value: the rules of those values, and the one place a white luminance is
// applied to values normalised to white Y = 100.
//
// A file normalised to white Y = 100 is made absolute (cd/m2) by its
// white's luminance L (LUMINANCE_XYZ_CDM2's Y, or --white-luminance): every
// X, Y and Z, or the Y of xyY, multiplied by L / 100, one rounding each.
#ifndef KRO_TOOLS_INPUTS_KRO_LUMINANCE_H
#define KRO_TOOLS_INPUTS_KRO_LUMINANCE_H

#include <cstdint>

#include "engine/kro_types.h"
#include "io/kro_validate.h"

// The brightest white a display has, and more (cd/m2): a luminance above
// it is no measurement, and its products could overflow.
constexpr double kKroMaxWhiteLuminance = 1e6;

// A white luminance L in cd/m2, wherever one is given (--white-luminance
// of generate, batch, report, verify and refine, a file's
// LUMINANCE_XYZ_CDM2, the Python module's white_luminance): above
// kKroMinWhiteLuminance (0.5, the dimmest white a measurement set may
// have) and at most kKroMaxWhiteLuminance. NaN is none.
bool KROIsWhiteLuminance(double value);

// The words of that rule, as messages give them after the value: "is no
// display's white luminance (cd/m2 above 0.5, up to 1000000)".
extern const char kKroNoLuminanceText[];

// The factor that makes values normalised to white Y = 100 absolute at the
// white luminance L: L / 100.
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

// Each of the `count` xyY values made absolute in place at the white
// luminance `whiteLuminance` (x and y are kept).
void KROApplyWhiteLuminance(double whiteLuminance, KroTripleStruct* xyy, int32_t count);

// The depths a pattern generator may show a chart at, in bits: 8, 10 and
// 12 (the table's own).
constexpr int32_t kKroChartDepths[] = {8, 10, 12};
bool KROIsChartDepth(int32_t bits);

#endif  // KRO_TOOLS_INPUTS_KRO_LUMINANCE_H
