// For colour/ and the layers above it, the tests and the benchmarks: the
// tool's one bridge to LittleCMS.
//
// Colour differences, colour temperature and the u'v' diagram, computed by
// LittleCMS where the tool was built with it. Without it (a cross build),
// KROColourAvailable says so and the functions that need it return NaN; the
// commands that need colour differences refuse to run then.
#ifndef KRO_TOOLS_COLOUR_KRO_LCMS_H
#define KRO_TOOLS_COLOUR_KRO_LCMS_H

#include "engine/kro_types.h"

// True when the tool was built with LittleCMS.
bool KROColourAvailable();

// CIEDE2000 (kL = kC = kH = 1) between two XYZ colours, both taken to
// CIELAB against `whiteXyz` (all three in the same luminance unit, the
// white's components above 0). NaN without LittleCMS.
double KRODeltaE2000(const KroTripleStruct* whiteXyz, const KroTripleStruct* xyzA,
                     const KroTripleStruct* xyzB);

// CIELAB of an XYZ colour against `whiteXyz` (same luminance unit, the
// white's components above 0), as KRODeltaE2000 takes it: L*, a*, b* in
// c0, c1, c2. NaN without LittleCMS.
KroTripleStruct KROLabOf(const KroTripleStruct* whiteXyz, const KroTripleStruct* xyz);

// XYZ of a CIELAB colour against `whiteXyz` (the inverse of KROLabOf, in
// the white's luminance unit). NaN without LittleCMS.
KroTripleStruct KROXyzOfLab(const KroTripleStruct* whiteXyz, const KroTripleStruct* lab);

// CIEDE2000 (kL = kC = kH = 1) between two CIELAB colours: the difference
// KRODeltaE2000 takes after converting its XYZ colours, so that
// KRODeltaE2000OfLab(KROLabOf(w, a), KROLabOf(w, b)) is KRODeltaE2000(w, a,
// b) bit for bit. NaN without LittleCMS.
double KRODeltaE2000OfLab(const KroTripleStruct* lab1, const KroTripleStruct* lab2);

// The terms of CIEDE2000 (kL = kC = kH = 1) from colour 1 (the reference)
// to colour 2, both CIELAB: the weighted lightness, chroma and hue
// differences dL = ΔL′ / SL, dC = ΔC′ / SC and dH = ΔH′ / SH (each signed,
// colour 2 minus colour 1), the rotation term RT, and the total
// sqrt(dL² + dC² + dH² + RT dC dH). Computed here, in the terms of the
// formula (the total agrees with LittleCMS's to rounding).
struct KroDeltaE2000PartsStruct {
    double dL;
    double dC;
    double dH;
    double rt;
    double total;
};
KroDeltaE2000PartsStruct KRODeltaE2000Parts(const KroTripleStruct& lab1, const KroTripleStruct& lab2);

// u', v' of a chromaticity in the CIE 1976 UCS diagram (NaN or infinite
// where -2x + 12y + 3 is 0).
void KROUvPrime(KroXyStruct xy, double* u, double* v);

// Distance of two chromaticities in the CIE 1976 u'v' diagram.
double KRODeltaUv(KroXyStruct a, KroXyStruct b);

// Correlated colour temperature (kelvin) of a chromaticity, through
// LittleCMS (cmsTempFromWhitePoint); NaN when it finds none, or without
// LittleCMS.
double KROColourTemperature(KroXyStruct xy);

#endif  // KRO_TOOLS_COLOUR_KRO_LCMS_H
