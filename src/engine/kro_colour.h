// Colour arithmetic of the engine: for src/engine/, src/io/, the tools, tests and benchmarks.
//
// Conversions between xyY and XYZ, the 3x3 solve, colour blending, the
// extreme-value helpers, and the clamp of a chromaticity into the triangle
// of the panel's primaries.
#ifndef KRO_ENGINE_KRO_COLOUR_H
#define KRO_ENGINE_KRO_COLOUR_H

#include <cstdint>

#include "engine/kro_types.h"

int32_t KROXyzToXyy(KroTripleStruct* result, double X, double Y, double Z);
int32_t KROXyyToXyz(double* X, double* Y, double* Z, double x, double y, double lum);
int32_t KROSolveMatrix(const KroTripleStruct* rhs, const KroMatrixStruct* matrix,
                       KroTripleStruct* solution);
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

double KROMaxValue(double a, double b);
double KROMinValue(double a, double b);
double KROAbsValue(double a);

// The clamp into 0..4095 used throughout the engine: max(0, min(4095, v)).
inline double KROClampCode(double v) {
    return KROMaxValue(0.0, KROMinValue(4095.0, v));
}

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

// Corner weights of a point: tc of corner C, then sb of corner B.
struct KroWeightPairStruct {
    double tc;
    double sb;
};

int32_t KROClampToGamut(const KroMeasureStruct* measure, double* x, double* y);
int32_t KROClampXyzToGamut(const KroMeasureStruct* measure, KroTripleStruct* xyz);
int32_t KROTriangleParams(const KroXyStruct* point, const KroTriangleStruct* triangle,
                          KroTriangleDiffStruct* diff, KroWeightPairStruct* weights);
int32_t KROClampBeyondAC(const KroTriangleDiffStruct* diff, const KroTriangleStruct* triangle,
                         KroXyStruct* point);
int32_t KROClampBeyondAB(const KroTriangleDiffStruct* diff, const KroTriangleStruct* triangle,
                         KroXyStruct* point);
int32_t KROClampBeyondBC(const KroTriangleDiffStruct* diff, const KroTriangleStruct* triangle,
                         KroXyStruct* point);
int32_t KROProjectOntoLine(KroXyStruct* point, double x1, double y1, double x2, double y2);

#endif  // KRO_ENGINE_KRO_COLOUR_H
