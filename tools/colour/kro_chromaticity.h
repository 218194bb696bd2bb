// For every layer of the tool that takes a chromaticity as a value (the
// target white of a generation or refinement, the white and primaries of an
// ideal display) and the front doors that read one: what a chromaticity is.
#ifndef KRO_TOOLS_COLOUR_KRO_CHROMATICITY_H
#define KRO_TOOLS_COLOUR_KRO_CHROMATICITY_H

#include <string>

#include "engine/kro_types.h"

// The words of the rule for a white, as messages give it after the value:
// "is no chromaticity (x > 0, y > 0, x + y < 1)".
extern const char kKroNoChromaticityText[];

// A white's chromaticity: x > 0, y > 0 and x + y < 1 (NaN is none).
bool KROIsWhiteChromaticity(KroXyStruct xy);

// A primary's: the same, but it may lie on the edge x + y = 1 (z = 0), as
// the P3 and BT.2020 reds do.
bool KROIsPrimaryChromaticity(KroXyStruct xy);

// A white as an engineer names it: "d65" (0.3127, 0.3290) or "d50"
// (0.3457, 0.3585), either case; false for any other text, `white`
// untouched.
bool KRONamedWhite(const std::string& text, KroXyStruct* white);

#endif  // KRO_TOOLS_COLOUR_KRO_CHROMATICITY_H
