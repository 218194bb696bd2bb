// Colour arithmetic of the correction engine: xyY/XYZ conversions, the fixed
// 3x3 elimination, colour blending, the scalar helpers and the clamp of a
// chromaticity into the triangle of the panel's primaries.
//
// Every expression keeps its grouping: the solvers compare against
// thresholds, so the rounding of each step is part of the result.
#include "engine/kro_colour.h"

namespace {

// Solution components smaller than this in magnitude are snapped to zero.
constexpr double kKroSolveSnap = 0.00001;

// Foot of the perpendicular from (px, py) on the line through (qx, qy) with
// direction (dx, dy); the caller makes sure the direction is not zero.
void KROFootOnLine(double px, double py, double qx, double qy, double dx, double dy,
                   double* fx, double* fy) {
    const double len = dx * dx + dy * dy;
    const double n = dy * qx - dx * qy;
    const double g = dx * px + dy * py;
    *fx = (dy * n + dx * g) / len;
    *fy = (dy * g - dx * n) / len;
}

void KROSetPoint(KroXyStruct* point, double x, double y) {
    point->x = x;
    point->y = y;
}

}  // namespace

int32_t KROXyzToXyy(KroTripleStruct* result, double X, double Y, double Z) {
    const double sum = (X + Y) + Z;
    if (sum == 0.0) {
        result->c0 = 0.0;
        result->c1 = 0.0;
        result->c2 = 0.0;
        return 1;
    }
    result->c0 = X / sum;
    result->c1 = Y / sum;
    result->c2 = Y;
    return 1;
}

int32_t KROXyyToXyz(double* X, double* Y, double* Z, double x, double y, double lum) {
    if (x == 0.0 || y == 0.0) {
        *X = 0.0;
        *Y = 0.0;
        *Z = 0.0;
        return 1;
    }
    *X = (x * lum) / y;
    *Y = lum;
    *Z = (lum * ((1.0 - x) - y)) / y;
    return 1;
}

// Fraction-free elimination with m[0][0] as the only pivot and no row
// exchange; a zero pivot or determinant gives (0, 0, 0) and 0.
int32_t KROSolveMatrix(const KroTripleStruct* rhs, const KroMatrixStruct* matrix,
                       KroTripleStruct* solution) {
    const double (&m)[3][3] = matrix->m;
    const double r0 = rhs->c0;
    const double r1 = rhs->c1;
    const double r2 = rhs->c2;

    const double p = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double q = m[0][0] * m[1][2] - m[0][2] * m[1][0];
    const double s = m[0][0] * m[2][1] - m[0][1] * m[2][0];
    const double r = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    const double d = p * r - q * s;

    // The pivots are tested in the order they are divided by.
    if (d == 0.0 || p == 0.0 || m[0][0] == 0.0) {
        solution->c0 = 0.0;
        solution->c1 = 0.0;
        solution->c2 = 0.0;
        return 0;
    }
    double u2 = ((m[0][0] * r2 - m[2][0] * r0) * p - (m[0][0] * r1 - m[1][0] * r0) * s) / d;
    double u1 = ((m[0][0] * r1 - m[1][0] * r0) - u2 * q) / p;
    double u0 = ((r0 - u2 * m[0][2]) - u1 * m[0][1]) / m[0][0];

    // Snap tiny components to zero; NaN is not snapped.
    if (KROAbsValue(u0) < kKroSolveSnap) {
        u0 = 0.0;
    }
    if (KROAbsValue(u1) < kKroSolveSnap) {
        u1 = 0.0;
    }
    if (KROAbsValue(u2) < kKroSolveSnap) {
        u2 = 0.0;
    }
    solution->c0 = u0;
    solution->c1 = u1;
    solution->c2 = u2;
    return 1;
}

// Linear blend of two xyY colours, done in XYZ.
int32_t KROXyzLerp(KroTripleStruct* result, double x1, double y1, double Y1, double x2,
                   double y2, double Y2, double t) {
    KroTripleStruct first;
    KroTripleStruct second;
    KROXyyToXyz(&first.c0, &first.c1, &first.c2, x1, y1, Y1);
    KROXyyToXyz(&second.c0, &second.c1, &second.c2, x2, y2, Y2);
    const double X = first.c0 + (second.c0 - first.c0) * t;
    const double Y = first.c1 + (second.c1 - first.c1) * t;
    const double Z = first.c2 + (second.c2 - first.c2) * t;
    return KROXyzToXyy(result, X, Y, Z);
}

// The scalar helpers return their first argument when the comparison is
// unordered (NaN) or when the two compare equal (so -0.0 and 0.0 keep a).
double KROMaxValue(double a, double b) {
    return (a < b) ? b : a;
}

double KROMinValue(double a, double b) {
    return (a > b) ? b : a;
}

double KROAbsValue(double a) {
    return (a < 0.0) ? -a : a;
}

// ---------------------------------------------------------------------------
// Gamut triangle clamp
// ---------------------------------------------------------------------------

// Moves (x, y) to the nearest point of the triangle of the primaries
// A (patch 3), B (patch 12) and C (patch 48); a point inside is untouched.
int32_t KROClampToGamut(const KroMeasureStruct* measure, double* x, double* y) {
    const KroTripleStruct& a = measure->patch[kKroPatchPrimary2];
    const KroTripleStruct& b = measure->patch[kKroPatchPrimary1];
    const KroTripleStruct& c = measure->patch[kKroPatchPrimary0];
    const KroTriangleStruct triangle = {a.c0, a.c1, b.c0, b.c1, c.c0, c.c1};

    KroXyStruct point = {*x, *y};
    KroTriangleDiffStruct diff;
    KroWeightPairStruct weights;
    KROTriangleParams(&point, &triangle, &diff, &weights);
    const double tc = weights.tc;
    const double sb = weights.sb;

    // Comparisons with NaN are false, so a NaN weight leaves the point.
    if (tc < 0.0 && sb < 0.0) {
        KROSetPoint(&point, triangle.ax, triangle.ay);
    } else if (sb < 0.0 && tc >= 0.0) {
        KROClampBeyondAC(&diff, &triangle, &point);
    } else if (sb >= 0.0 && tc < 0.0) {
        KROClampBeyondAB(&diff, &triangle, &point);
    } else if (sb >= 0.0 && tc >= 0.0) {
        if (!(tc + sb <= 1.0)) {
            KROClampBeyondBC(&diff, &triangle, &point);
        }
    }
    *x = point.x;
    *y = point.y;
    return 1;
}

// Clamps the chromaticity of an XYZ colour into the primaries' triangle,
// keeping its Y; a clamped y of 0 gives (0, 0, 0) and 0.
int32_t KROClampXyzToGamut(const KroMeasureStruct* measure, KroTripleStruct* xyz) {
    const double lum = xyz->c1;
    const double sum = (xyz->c0 + lum) + xyz->c2;
    double x = xyz->c0 / sum;
    double y = lum / sum;
    KROClampToGamut(measure, &x, &y);
    if (y == 0.0) {
        xyz->c0 = 0.0;
        xyz->c1 = 0.0;
        xyz->c2 = 0.0;
        return 0;
    }
    xyz->c0 = (x / y) * lum;
    xyz->c2 = lum * (((1.0 - x) - y) / y);
    return 1;
}

// Differences of the point against the triangle, and the weights tc (of C)
// and sb (of B) with P = A + sb (B - A) + tc (C - A).
int32_t KROTriangleParams(const KroXyStruct* point, const KroTriangleStruct* triangle,
                          KroTriangleDiffStruct* diff, KroWeightPairStruct* weights) {
    const double px = point->x;
    const double py = point->y;
    KroTriangleDiffStruct d;
    d.pax = px - triangle->ax;
    d.pay = py - triangle->ay;
    d.pbx = px - triangle->bx;
    d.pby = py - triangle->by;
    d.pcx = px - triangle->cx;
    d.pcy = py - triangle->cy;
    d.abx = triangle->bx - triangle->ax;
    d.aby = triangle->by - triangle->ay;
    d.acx = triangle->cx - triangle->ax;
    d.acy = triangle->cy - triangle->ay;

    const double m = d.abx * d.abx + d.aby * d.aby;
    const double u = d.acx * d.acx + d.acy * d.acy;
    const double w = d.abx * d.acx + d.aby * d.acy;
    const double r = d.pax * d.abx + d.pay * d.aby;
    const double o = d.pax * d.acx + d.pay * d.acy;
    // A degenerate triangle (primaries collinear) is not caught here.
    const double k = 1.0 / (m * u - w * w);

    *diff = d;
    weights->tc = (m * o - r * w) * k;
    weights->sb = (r * u - w * o) * k;
    return 1;
}

// Point beyond the edge AC: to A, to C, or to its foot on AC.
int32_t KROClampBeyondAC(const KroTriangleDiffStruct* diff, const KroTriangleStruct* triangle,
                         KroXyStruct* point) {
    const double o = diff->pax * diff->acx + diff->pay * diff->acy;
    if (o < 0.0) {
        KROSetPoint(point, triangle->ax, triangle->ay);
        return 1;
    }
    const double q = (0.0 - diff->acx) * diff->pcx + (0.0 - diff->acy) * diff->pcy;
    if (q < 0.0) {
        KROSetPoint(point, triangle->cx, triangle->cy);
        return 1;
    }
    if (o * q >= 0.0) {
        KROProjectOntoLine(point, triangle->ax, triangle->ay, triangle->cx, triangle->cy);
    }
    return 1;
}

// Point beyond the edge AB: to A, to B, or to its foot on AB.
int32_t KROClampBeyondAB(const KroTriangleDiffStruct* diff, const KroTriangleStruct* triangle,
                         KroXyStruct* point) {
    const double r = diff->pax * diff->abx + diff->pay * diff->aby;
    if (r < 0.0) {
        KROSetPoint(point, triangle->ax, triangle->ay);
        return 1;
    }
    const double q = (0.0 - diff->abx) * diff->pbx + (0.0 - diff->aby) * diff->pby;
    if (q < 0.0) {
        KROSetPoint(point, triangle->bx, triangle->by);
        return 1;
    }
    if (r * q >= 0.0) {
        KROProjectOntoLine(point, triangle->ax, triangle->ay, triangle->bx, triangle->by);
    }
    return 1;
}

// Point beyond the edge BC: to B, to C, or to its foot on BC.
int32_t KROClampBeyondBC(const KroTriangleDiffStruct* diff, const KroTriangleStruct* triangle,
                         KroXyStruct* point) {
    const double q1 = diff->pbx * (diff->acx - diff->abx) + diff->pby * (diff->acy - diff->aby);
    if (q1 < 0.0) {
        KROSetPoint(point, triangle->bx, triangle->by);
        return 1;
    }
    const double q2 = diff->pcx * (diff->abx - diff->acx) + diff->pcy * (diff->aby - diff->acy);
    if (q2 < 0.0) {
        KROSetPoint(point, triangle->cx, triangle->cy);
        return 1;
    }
    if (q1 * q2 >= 0.0) {
        KROProjectOntoLine(point, triangle->bx, triangle->by, triangle->cx, triangle->cy);
    }
    return 1;
}

// Moves the point to its foot on the line through (x1, y1) and (x2, y2);
// two coinciding line points leave it and give 0.
int32_t KROProjectOntoLine(KroXyStruct* point, double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (dx * dx + dy * dy == 0.0) {
        return 0;
    }
    KROFootOnLine(point->x, point->y, x1, y1, dx, dy, &point->x, &point->y);
    return 1;
}
