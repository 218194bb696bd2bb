// For the readers of measurement files (tools/inputs), the operations and
// the front doors that take a white luminance or a chart's depth as a
// value: the rules of those values, and the one place a white luminance is
// applied to values normalised to white Y = 100.
#ifndef KRO_TOOLS_INPUTS_KRO_LUMINANCE_H
#define KRO_TOOLS_INPUTS_KRO_LUMINANCE_H

#include <cstdint>

#include "engine/kro_types.h"

// A white luminance L in cd/m2: finite and above 0.
bool KROIsWhiteLuminance(double value);

// The words of that rule, as messages give them after the value: "is no
// luminance (cd/m2 above 0)".
extern const char kKroNoLuminanceText[];

// The factor that makes values normalised to white Y = 100 absolute at the
// white luminance L: L / 100.
double KROWhiteLuminanceFactor(double whiteLuminance);

// The Y of each of the `count` xyY values multiplied by the factor of
// `whiteLuminance` (x and y are kept).
void KROApplyWhiteLuminance(double whiteLuminance, KroTripleStruct* xyy, int32_t count);

// The depths a pattern generator may show a chart at, in bits: 8, 10 and
// 12 (the table's own).
constexpr int32_t kKroChartDepths[] = {8, 10, 12};
bool KROIsChartDepth(int32_t bits);

#endif  // KRO_TOOLS_INPUTS_KRO_LUMINANCE_H
