// The colour temperature of a white or a gray: for the gray steps of the
// verification and generation reports (CCT, Duv and the distance from the
// target white per step) and their tests.
//
// The correlated colour temperature by Robertson's method (1968): the
// chromaticity in the CIE 1960 UCS diagram (u = 4x / (-2x + 12y + 3),
// v = 6y / (same)) is placed between two of the 31 isotemperature lines of
// Robertson's table (from 0 to 600 mired, 1e6 / T, each line through its
// point of the Planckian locus with its slope), by the sign change of its
// distance to the lines, and the temperature interpolated in mired between
// them. Its span is 1667 K (600 mired) to infinity. Against a direct
// search on the Planckian locus (Planck's law and the CIE 1931 observer)
// it agrees within 0.02 % up to 7500 K (1.2 K at D65) and 0.03 % at
// 11500 K a Duv of 0.01 off the locus. Duv is the signed distance in uv
// from the locus at that temperature, the locus point taken by quadratic
// interpolation of the table's points in mired (within 1e-5 of the direct
// search); positive above the locus (greener), negative below (more
// magenta), as ANSI C78.377 signs it. The table is Robertson's as printed
// (u = 0.24792 on the 325 mired line), so near 3077 K it parts from
// copies that carry 0.24702 there (LittleCMS's, by up to 25 K).
#ifndef KRO_TOOLS_COLOUR_KRO_CCT_H
#define KRO_TOOLS_COLOUR_KRO_CCT_H

#include "engine/kro_types.h"

// The temperature of one chromaticity. `valid` is false, cct and duv 0,
// for a chromaticity that is not finite, whose uv is not finite, or that
// lies outside the table's span (below 1667 K or beyond infinity, where no
// two neighbouring lines bracket it).
struct KroCctStruct {
    bool valid;
    double cct;  // kelvin
    double duv;  // CIE 1960 uv
};
KroCctStruct KROCctOf(const KroXyStruct& xy);

// The figures of one gray step: its temperature and its distance in the
// CIE 1976 u′v′ diagram from the target white (KRODeltaUv; NaN only for a
// chromaticity that is not finite).
struct KroGrayStepStruct {
    KroCctStruct temperature;
    double deltaUvFromWhite;
};
KroGrayStepStruct KROGrayStepOf(const KroXyStruct& xy, const KroXyStruct& targetWhite);

#endif  // KRO_TOOLS_COLOUR_KRO_CCT_H
