// For colour/ and the layers above it (the virtual panels and the ideal
// displays of panel/) and the benchmarks: the luminances three primaries
// take to make a white.
#ifndef KRO_TOOLS_COLOUR_KRO_PRIMARIES_H
#define KRO_TOOLS_COLOUR_KRO_PRIMARIES_H

#include "engine/kro_types.h"

// XYZ of chromaticity (x, y) at luminance Y: (x / y Y, Y, (1 - x - y) / y Y).
KroTripleStruct KROXyToXyz(const KroXyStruct& xy, double lum);

// Luminances of three primaries of the given chromaticities that add up to
// the white (x, y) at luminance whiteY (KROSolve3 of the primaries' unit
// XYZ). When the primaries span no triangle the system has no solution and
// `luminance` is left as 0, 0, 0, which callers refuse as not above 0.
void KROPrimaryLuminances(const KroXyStruct primary[3], const KroXyStruct& white, double whiteY,
                          double luminance[3]);

#endif  // KRO_TOOLS_COLOUR_KRO_PRIMARIES_H
