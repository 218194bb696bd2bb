// Colour arithmetic of the engine: for src/engine/, the tools, tests and benchmarks.
//
// Conversions between xyY and XYZ, the 3x3 solve, colour blending, the
// extreme-value helpers, and the clamp of a chromaticity into the triangle
// of the panel's primaries. Every function is a pure function of its
// arguments (it touches nothing else), reports nothing, and computes in
// doubles in the order its contract gives; its zero tests are exact.
#ifndef KRO_ENGINE_KRO_COLOUR_H
#define KRO_ENGINE_KRO_COLOUR_H

#include <cstdint>

#include "engine/kro_types.h"

// ---------------------------------------------------------------------------
// Conversions and the solve
// ---------------------------------------------------------------------------

// xyY of the XYZ colour (X, Y, Z) into *result: with s = (X + Y) + Z,
// (X / s, Y / s, Y), the third component the Y given. A sum of exactly 0
// (black, or X = 1, Y = -1, Z = 0) gives (0, 0, 0); any other sum, negative
// or tiny, is divided by, and a NaN flows through. Always 1.
int32_t KROXyzToXyy(KroTripleStruct* result, double X, double Y, double Z);

// XYZ of the xyY colour (x, y, lum) into *X, *Y, *Z (three separate
// destinations, so that a caller can fill a matrix column):
// ((x * lum) / y, lum, (lum * ((1 - x) - y)) / y). An x or y of exactly 0
// gives (0, 0, 0), also when the other is not 0. Always 1.
int32_t KROXyyToXyz(double* X, double* Y, double* Z, double x, double y, double lum);

// Solves matrix * solution = rhs by fraction-free elimination with m[0][0]
// as the only pivot and no row exchange, back substitution in the order
// u2, u1, u0; then each component whose magnitude is below 0.00001
// (strictly) is set to 0 (u0 first; a NaN is not). 1 with the solution;
// 0 with (0, 0, 0) when the system is degenerate for this scheme:
// m[0][0] times the determinant exactly 0, the leading 2x2 minor exactly 0,
// or m[0][0] exactly 0 (a zero pivot), also where a solution exists (the
// permutation that swaps rows 0 and 1). A NaN in the matrix or the
// right-hand side passes these tests and gives NaN components. `solution`
// may be `rhs` itself. No caller in the engine tests the result: a
// degenerate system is meant to give no drive or no correction.
int32_t KROSolveMatrix(const KroTripleStruct* rhs, const KroMatrixStruct* matrix,
                       KroTripleStruct* solution);

// The linear blend of two xyY colours in XYZ, into *result as xyY: both
// converted with KROXyyToXyz, each component C1 + (C2 - C1) * t, converted
// back with KROXyzToXyy. t is not limited to 0..1 (it extrapolates); t = 0
// and t = 1 give the two colours up to the rounding of the conversions.
// Always 1.
int32_t KROXyzLerp(KroTripleStruct* result, double x1, double y1, double Y1, double x2,
                   double y2, double Y2, double t);

// The two conversions as values, for callers that want a triple back.
inline KroTripleStruct KROXyzOfXyy(const KroTripleStruct& xyy) {
    KroTripleStruct xyz = {0.0, 0.0, 0.0};
    KROXyyToXyz(&xyz.c0, &xyz.c1, &xyz.c2, xyy.c0, xyy.c1, xyy.c2);
    return xyz;
}
inline KroTripleStruct KROXyyOfXyz(const KroTripleStruct& xyz) {
    KroTripleStruct xyy = {0.0, 0.0, 0.0};
    KROXyzToXyy(&xyy, xyz.c0, xyz.c1, xyz.c2);
    return xyy;
}

// The scalar helpers, each with one exact comparison: KROMaxValue gives b
// if a < b, else a; KROMinValue b if a > b, else a; KROAbsValue -a if
// a < 0, else a. So an unordered comparison (a NaN on either side) and a
// tie give a: KROMaxValue(-0.0, 0.0) is -0.0, KROMinValue(NaN, 1.0) is NaN,
// KROMinValue(1.0, NaN) is 1.0, KROAbsValue(-0.0) is -0.0.
double KROMaxValue(double a, double b);
double KROMinValue(double a, double b);
double KROAbsValue(double a);

// The clamp into 0..4095 used throughout the engine:
// KROMaxValue(0, KROMinValue(4095, v)). NaN gives 4095 (the inner helper
// keeps its first operand) and -0.0 gives +0.0.
inline double KROClampCode(double v) {
    return KROMaxValue(0.0, KROMinValue(4095.0, v));
}

// ---------------------------------------------------------------------------
// Gamut triangle clamp
// ---------------------------------------------------------------------------

// Triangle corners A, B, C of the step-wise gamut clamp.
struct KroTriangleStruct {
    double ax, ay;
    double bx, by;
    double cx, cy;
};

// Differences of a point P against the triangle: P - A, P - B, P - C,
// and the edges B - A, C - A.
struct KroTriangleDiffStruct {
    double pax, pay;
    double pbx, pby;
    double pcx, pcy;
    double abx, aby;
    double acx, acy;
};

// Corner weights of a point: tc of corner C, then sb of corner B, with
// P = A + sb (B - A) + tc (C - A).
struct KroWeightPairStruct {
    double tc;
    double sb;
};

// Moves the chromaticity (*x, *y) to the nearest point of the triangle of
// the measurement set's primaries, A = patch 3, B = patch 12, C = patch 48
// (their x, y; nothing else of the set is read): to a corner, or to its
// foot on an edge, the case chosen from the weights tc and sb
// (KROTriangleParams) and the edge tests of KROClampBeyondAC, -AB, -BC. A
// point whose two weights are at least 0 and sum to at most 1 (inside the
// triangle or on its border, up to rounding) keeps its bits, and so does a
// point with a NaN weight (a NaN point). Collinear primaries make the
// weights infinite or NaN, so the point becomes a corner or stays: the
// validated measurement sets never have them. Always 1.
int32_t KROClampToGamut(const KroMeasureStruct* measure, double* x, double* y);

// The same clamp on an XYZ colour, keeping its Y: x = X / s, y = Y / s with
// s = (X + Y) + Z (no test for a zero sum), KROClampToGamut, then
// X = (x / y) Y and Z = Y (((1 - x) - y) / y). 1; 0 with (0, 0, 0) when the
// clamped y is exactly 0. Black (0, 0, 0) gives a NaN chromaticity that the
// clamp leaves: X and Z come back NaN, Y 0, result 1.
int32_t KROClampXyzToGamut(const KroMeasureStruct* measure, KroTripleStruct* xyz);

// Fills *diff from the point and the triangle, and *weights with tc and sb.
// The inverse determinant 1 / (m u - w w) of the edges is not tested: a
// degenerate triangle gives infinite or NaN weights. Always 1.
int32_t KROTriangleParams(const KroXyStruct* point, const KroTriangleStruct* triangle,
                          KroTriangleDiffStruct* diff, KroWeightPairStruct* weights);

// A point beyond the edge AC (sb < 0, tc >= 0) to A, to C, or to its foot
// on AC, with `diff` from KROTriangleParams; AB and BC likewise for the
// cases sb >= 0, tc < 0 and sb >= 0, tc >= 0, tc + sb > 1. A foot is taken
// only when the two edge tests agree in sign and the edge has a length; else
// the point stays. They read no weights: the caller picks the function (or
// sets the point to A when both weights are negative). Always 1.
int32_t KROClampBeyondAC(const KroTriangleDiffStruct* diff, const KroTriangleStruct* triangle,
                         KroXyStruct* point);
int32_t KROClampBeyondAB(const KroTriangleDiffStruct* diff, const KroTriangleStruct* triangle,
                         KroXyStruct* point);
int32_t KROClampBeyondBC(const KroTriangleDiffStruct* diff, const KroTriangleStruct* triangle,
                         KroXyStruct* point);

// Moves the point to its foot on the line through (x1, y1) and (x2, y2):
// 1; 0 with the point untouched when the two line points coincide (the
// squared distance is exactly 0).
int32_t KROProjectOntoLine(KroXyStruct* point, double x1, double y1, double x2, double y2);

#endif  // KRO_ENGINE_KRO_COLOUR_H
