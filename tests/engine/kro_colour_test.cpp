// Colour arithmetic: conversions, the fixed 3x3 solve, the blend, the scalar
// helpers and the gamut triangle clamp.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel_samples.h"
#include "engine/kro_colour.h"

namespace {

// Serves both as an input and as an expected value. NaN compares unequal even to itself, so tests
// that expect it use std::isnan instead of an equality check.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A measurement set whose primaries span the triangle A, B, C.
KroMeasureStruct TriangleMeasure(KroXyStruct a, KroXyStruct b, KroXyStruct c) {
    // Patches outside the three primaries stay zero. Corner A goes to primary 2 and C to primary
    // 0, the reverse of the index order. The third values, 10, 60 and 30, are luminances and play
    // no part in the triangle.
    KroMeasureStruct measure = {};
    measure.patch[kKroPatchPrimary2] = {a.x, a.y, 10.0};
    measure.patch[kKroPatchPrimary1] = {b.x, b.y, 60.0};
    measure.patch[kKroPatchPrimary0] = {c.x, c.y, 30.0};
    return measure;
}

// The edge vectors from A are B - A = (0.15, 0.54) and C - A = (0.49, 0.27). The expected points
// and weights in the gamut tests follow from these numbers.
const KroXyStruct kA = {0.15, 0.06};
const KroXyStruct kB = {0.3, 0.6};
const KroXyStruct kC = {0.64, 0.33};

TEST(KroColourConversion, XyzToXyy) {
    struct Case {
        const char* name;
        KroTripleStruct xyz;
        KroTripleStruct xyy;
    };
    // A component sum of zero gives black with status 1, and Y is cleared too: (1, -1, 0) does not
    // keep its Y of -1. In the last case the sum is 4, so x = 1/4, y = 2/4 and Y stays 2.
    static const Case kCases[] = {
        {"black", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
        {"zero sum", {1.0, -1.0, 0.0}, {0.0, 0.0, 0.0}},
        {"third component is Y", {1.0, 2.0, 1.0}, {0.25, 0.5, 2.0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The 7s make a component that the function fails to write show up, above all in the cases
        // that expect zeros.
        KroTripleStruct out = {7.0, 7.0, 7.0};
        EXPECT_EQ(1, KROXyzToXyy(&out, c.xyz.c0, c.xyz.c1, c.xyz.c2));
        ExpectSameTriple(c.xyy, out);
    }
}

TEST(KroColourConversion, XyyToXyz) {
    struct Case {
        const char* name;
        KroTripleStruct xyy;
        KroTripleStruct xyz;
    };
    // X = x * Y / y and Z = (1 - x - y) * Y / y, so (0.25, 0.5, 2) gives (1, 2, 1). A zero y would
    // divide by zero. A zero x would not, yet it clears Y and Z as well, even with Y = 10.
    static const Case kCases[] = {
        {"zero x clears all", {0.0, 0.5, 10.0}, {0.0, 0.0, 0.0}},
        {"zero y clears all", {0.5, 0.0, 10.0}, {0.0, 0.0, 0.0}},
        {"regular", {0.25, 0.5, 2.0}, {1.0, 2.0, 1.0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        KroTripleStruct out = {7.0, 7.0, 7.0};
        EXPECT_EQ(1, KROXyyToXyz(&out.c0, &out.c1, &out.c2, c.xyy.c0, c.xyy.c1, c.xyy.c2));
        ExpectSameTriple(c.xyz, out);
    }
}

// Columns of the primaries matrix of case b: the XYZ of patches 48, 12, 3.
TEST(KroColourConversion, PrimariesMatrixOfCaseB) {
    const KroMeasureStruct measure = KROKernelCaseMeasure();
    const std::vector<std::vector<double>> rows = KROKernelSamples("matrix");
    // Fatal checks, because the loop at the end indexes rows[0] without looking at its size.
    ASSERT_EQ(1u, rows.size());
    ASSERT_EQ(9u, rows[0].size());
    const int32_t primaries[3] = {kKroPatchPrimary0, kKroPatchPrimary1, kKroPatchPrimary2};
    KroMatrixStruct m = {};
    for (int32_t c = 0; c < 3; ++c) {
        const KroTripleStruct& p = measure.patch[primaries[c]];
        // The three output pointers run down one column, so the XYZ of one primary fills column c
        // rather than a row.
        KROXyyToXyz(&m.m[0][c], &m.m[1][c], &m.m[2][c], p.c0, p.c1, p.c2);
    }
    for (int32_t i = 0; i < 9; ++i) {
        // The sample lists the matrix row by row: entry 5 is row 1, column 2.
        EXPECT_SAME_DOUBLE(rows[0][i], m.m[i / 3][i % 3]) << "entry " << i;
    }
}

TEST(KroColourSolve, FixedCases) {
    struct Case {
        const char* name;
        KroMatrixStruct matrix;
        KroTripleStruct rhs;
        int32_t status;
        KroTripleStruct solution;
    };
    // A solution component smaller in magnitude than 0.00001 becomes 0, while one exactly that
    // large stays. Status 0 goes with an all-zero solution. The solve swaps no rows: the
    // permutation matrix has determinant -1 and is still refused for its zero first pivot, and
    // {1,1,0},{1,1,1},{0,1,1} is refused because its second pivot is 1 - 1 = 0. The regular case
    // checks by hand: 2*6 + 15 - 23 = 4.
    static const Case kCases[] = {
        {"identity snaps tiny components",
         {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0.000005, 1.0, -0.000009}, 1, {0.0, 1.0, 0.0}},
        {"snap threshold itself stays",
         {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0.00001, -0.00001, 2.0}, 1,
         {0.00001, -0.00001, 2.0}},
        {"regular, exact", {{{2, 1, 1}, {1, 3, 2}, {1, 0, 0}}}, {4.0, 5.0, 6.0}, 1,
         {6.0, 15.0, -23.0}},
        {"zero pivot although regular", {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}}, {1.0, 2.0, 3.0}, 0,
         {0.0, 0.0, 0.0}},
        {"singular leading block", {{{1, 1, 0}, {1, 1, 1}, {0, 1, 1}}}, {1.0, 2.0, 3.0}, 0,
         {0.0, 0.0, 0.0}},
        {"two equal rows", {{{1, 2, 3}, {1, 2, 3}, {4, 5, 7}}}, {1.0, 1.0, 1.0}, 0,
         {0.0, 0.0, 0.0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Seeded with 7 so that the zeros expected on status 0 must have been written by the
        // solver.
        KroTripleStruct out = {7.0, 7.0, 7.0};
        EXPECT_EQ(c.status, KROSolveMatrix(&c.rhs, &c.matrix, &out));
        ExpectSameTriple(c.solution, out);
    }
}

// A NaN passes the zero tests and flows into every component unsnapped.
TEST(KroColourSolve, NaNIsNotCaughtNorSnapped) {
    const KroMatrixStruct identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const KroMatrixStruct withNaN = {{{1, 0, 0}, {0, kNaN, 0}, {0, 0, 1}}};
    // Each component lies below the snap threshold, so one that the NaN did not reach would come
    // out as 0 and fail the isnan checks.
    const KroTripleStruct tiny = {0.000001, 0.000001, 0.000001};
    const KroTripleStruct rhsNaN = {kNaN, 0.000001, 0.000001};
    const struct {
        const KroMatrixStruct* matrix;
        // One case puts the NaN in the right-hand side, the other in the middle pivot. Status
        // stays 1 in both, so a caller cannot detect NaN from the return value.
        const KroTripleStruct* rhs;
    } kCases[] = {{&identity, &rhsNaN}, {&withNaN, &tiny}};
    for (const auto& c : kCases) {
        KroTripleStruct out = {};
        EXPECT_EQ(1, KROSolveMatrix(c.rhs, c.matrix, &out));
        EXPECT_TRUE(std::isnan(out.c0));
        EXPECT_TRUE(std::isnan(out.c1));
        EXPECT_TRUE(std::isnan(out.c2));
    }
}

TEST(KroColourSolve, SamplesOfCaseB) {
    const std::vector<std::vector<double>> samples = KROKernelSamples("solve");
    ASSERT_EQ(200u, samples.size());
    for (size_t s = 0; s < samples.size(); ++s) {
        // Layout of a sample: 0 to 8 the matrix row by row, 9 to 11 the right-hand side, 12 the
        // status, 13 to 15 the solution.
        const std::vector<double>& v = samples[s];
        ASSERT_EQ(16u, v.size());
        SCOPED_TRACE(s);
        KroMatrixStruct m;
        for (int32_t i = 0; i < 9; ++i) {
            m.m[i / 3][i % 3] = v[i];
        }
        const KroTripleStruct rhs = {v[9], v[10], v[11]};
        KroTripleStruct out = {7.0, 7.0, 7.0};
        EXPECT_EQ(KROTruncateToInt(v[12]), KROSolveMatrix(&rhs, &m, &out));
        ExpectSameTriple({v[13], v[14], v[15]}, out);
    }
}

// XYZ (1, 2, 1) and (2, 2, 4) blend to (1.5, 2, 2.5), not the xyY midpoint.
TEST(KroColourLerp, BlendsInXyz) {
    struct Case {
        const char* name;
        double t;
        KroTripleStruct xyy;
    };
    // At t = 0.5 the blended XYZ (1.5, 2, 2.5) sums to 6, so y = 2/6 = 1/3. Averaging the two y
    // values directly would give 0.375.
    static const Case kCases[] = {
        {"start", 0.0, {0.25, 0.5, 2.0}},
        {"middle", 0.5, {0.25, 1.0 / 3.0, 2.0}},
        {"end", 1.0, {0.25, 0.25, 2.0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        KroTripleStruct out = {};
        EXPECT_EQ(1, KROXyzLerp(&out, 0.25, 0.5, 2.0, 0.25, 0.25, 2.0, c.t));
        ExpectSameTriple(c.xyy, out);
    }
}

TEST(KroColourScalar, SignedZeroAndNaN) {
    enum Op { kMax, kMin, kAbs };
    struct Case {
        const char* name;
        Op op;
        double a;
        double b;
        double expected;
    };
    // On a tie or an unordered comparison max and min return their first argument, so the argument
    // order matters: a NaN survives in first place and is dropped in second. This differs from
    // std::fmax and std::fmin, which prefer the number either way. The absolute value keeps the
    // sign of -0.0, which std::fabs would clear.
    static const Case kCases[] = {
        {"max", kMax, 1.0, 2.0, 2.0},
        {"max keeps -0.0 first", kMax, -0.0, 0.0, -0.0},
        {"max keeps 0.0 first", kMax, 0.0, -0.0, 0.0},
        {"max NaN first", kMax, kNaN, 1.0, kNaN},
        {"max NaN second", kMax, 1.0, kNaN, 1.0},
        {"min", kMin, 1.0, 2.0, 1.0},
        {"min keeps 0.0 first", kMin, 0.0, -0.0, 0.0},
        {"min NaN first", kMin, kNaN, 1.0, kNaN},
        {"min NaN second", kMin, 1.0, kNaN, 1.0},
        {"abs", kAbs, -2.5, 0.0, 2.5},
        {"abs of -0.0", kAbs, -0.0, 0.0, -0.0},
        {"abs of NaN", kAbs, kNaN, 0.0, kNaN},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The absolute value takes only a; the b of those cases is a filler.
        const double got = (c.op == kMax)   ? KROMaxValue(c.a, c.b)
                           : (c.op == kMin) ? KROMinValue(c.a, c.b)
                                            : KROAbsValue(c.a);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_SAME_DOUBLE(c.expected, got);
        }
    }
}

TEST(KroColourGamut, TriangleCases) {
    struct Case {
        const char* name;
        KroXyStruct point;
        KroXyStruct expected;
    };
    // A point outside goes to the foot of its perpendicular on an edge, or to a corner when the
    // foot falls past the edge's end. For (0.5, 0.1) on AC the fraction is 0.1823 / 0.313 =
    // 0.5824, which gives (0.4354, 0.2173). For (0.8, 0.2) the fraction is 1.138, past the end, so
    // the result is C.
    static const Case kCases[] = {
        {"inside", {0.3, 0.3}, {0.3, 0.3}},
        {"beyond A", {0.1, 0.01}, kA},
        {"foot on AC", {0.5, 0.1}, {0.4354, 0.2173}},
        {"beyond C along AC", {0.8, 0.2}, kC},
        {"foot on AB", {0.1, 0.3}, {0.2083, 0.2699}},
        {"beyond B along AB", {0.2, 0.7}, kB},
        {"foot on BC", {0.5, 0.6}, {0.4227, 0.5026}},
        {"corner A", kA, kA},
        {"corner B", kB, kB},
        {"corner C", kC, kC},
    };
    const KroMeasureStruct measure = TriangleMeasure(kA, kB, kC);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        double x = c.point.x;
        double y = c.point.y;
        EXPECT_EQ(1, KROClampToGamut(&measure, &x, &y));
        // The expected feet are given to four decimals, hence a tolerance of half a unit in the
        // fourth.
        EXPECT_NEAR(c.expected.x, x, 0.00005);
        EXPECT_NEAR(c.expected.y, y, 0.00005);
    }
}

// Points inside the triangle or on a corner come back bit for bit.
TEST(KroColourGamut, InsideIsUntouched) {
    const KroMeasureStruct measure = TriangleMeasure(kA, kB, kC);
    const KroXyStruct kInside[] = {kA, kB, kC, {0.3, 0.3}, {0.2, 0.1}, {0.5, 0.35}, {0.3, 0.55},
                                   {0.3591, 0.3301}};
    for (const KroXyStruct& p : kInside) {
        double x = p.x;
        double y = p.y;
        KROClampToGamut(&measure, &x, &y);
        EXPECT_SAME_DOUBLE(p.x, x);
        EXPECT_SAME_DOUBLE(p.y, y);
    }
    // A NaN coordinate is treated like a point inside: neither coordinate changes and the status
    // is still 1.
    double x = kNaN;
    double y = 0.3;
    EXPECT_EQ(1, KROClampToGamut(&measure, &x, &y));
    EXPECT_TRUE(std::isnan(x));
    EXPECT_EQ(0.3, y);
}

TEST(KroColourGamut, SamplesOfCaseB) {
    const KroMeasureStruct measure = KROKernelCaseMeasure();
    const std::vector<std::vector<double>> samples = KROKernelSamples("clamp");
    ASSERT_EQ(300u, samples.size());
    for (size_t s = 0; s < samples.size(); ++s) {
        // Layout of a sample: the point's x and y, then the clamped x and y.
        const std::vector<double>& v = samples[s];
        ASSERT_EQ(4u, v.size());
        SCOPED_TRACE(s);
        double x = v[0];
        double y = v[1];
        KROClampToGamut(&measure, &x, &y);
        EXPECT_SAME_DOUBLE(v[2], x);
        EXPECT_SAME_DOUBLE(v[3], y);
    }
}

TEST(KroColourGamut, XyzKeepsLuminance) {
    const KroMeasureStruct measure = TriangleMeasure(kA, kB, kC);

    // Inside: Y exact, X and Z up to rounding.
    KroTripleStruct inside = {30.0, 31.0, 35.0};
    EXPECT_EQ(1, KROClampXyzToGamut(&measure, &inside));
    EXPECT_SAME_DOUBLE(31.0, inside.c1);
    EXPECT_NEAR(30.0, inside.c0, 1e-12);
    EXPECT_NEAR(35.0, inside.c2, 1e-12);

    // Outside: Y exact, the chromaticity is the clamped one.
    KroTripleStruct outside = {50.0, 10.0, 40.0};
    // The components sum to 100, so the chromaticity is (0.5, 0.1), the "foot on AC" point of the
    // triangle cases.
    EXPECT_EQ(1, KROClampXyzToGamut(&measure, &outside));
    EXPECT_SAME_DOUBLE(10.0, outside.c1);
    KroTripleStruct xyy;
    KROXyzToXyy(&xyy, outside.c0, outside.c1, outside.c2);
    EXPECT_NEAR(0.4354, xyy.c0, 0.00005);
    EXPECT_NEAR(0.2173, xyy.c1, 0.00005);

    // Black: x and y are NaN and left so; X and Z follow as NaN.
    KroTripleStruct black = {0.0, 0.0, 0.0};
    EXPECT_EQ(1, KROClampXyzToGamut(&measure, &black));
    EXPECT_TRUE(std::isnan(black.c0));
    EXPECT_SAME_DOUBLE(0.0, black.c1);
    EXPECT_TRUE(std::isnan(black.c2));
}

// Node targets of case b before and after the clamp.
TEST(KroColourGamut, XyzSamplesOfCaseB) {
    const KroMeasureStruct measure = KROKernelCaseMeasure();
    const std::vector<std::vector<double>> samples = KROKernelSamples("gamut");
    ASSERT_EQ(75u, samples.size());
    for (size_t s = 0; s < samples.size(); ++s) {
        // Layout of a sample: XYZ before the clamp, then XYZ after it.
        const std::vector<double>& v = samples[s];
        ASSERT_EQ(6u, v.size());
        SCOPED_TRACE(s);
        KroTripleStruct xyz = {v[0], v[1], v[2]};
        EXPECT_EQ(1, KROClampXyzToGamut(&measure, &xyz));
        ExpectSameTriple({v[3], v[4], v[5]}, xyz);
    }
}

TEST(KroColourGamut, ClampedToZeroYGivesBlack) {
    // Corner A lies on y = 0; a point beyond it is clamped onto it.
    const KroMeasureStruct measure = TriangleMeasure({0.15, 0.0}, kB, kC);
    // Chromaticity A - 0.1 (B - A) - 0.1 (C - A): both weights negative.
    KroTripleStruct xyz = {0.086, -0.093, 1.007};
    // The components sum to 1, so they are their own chromaticity (0.086, -0.093). After the clamp
    // y is 0, and no finite XYZ with a nonzero Y has that chromaticity; the result is black, with
    // status 0 instead of 1.
    EXPECT_EQ(0, KROClampXyzToGamut(&measure, &xyz));
    ExpectSameTriple({0.0, 0.0, 0.0}, xyz);
}

// The step-wise functions, driven by the weights as the clamp drives them,
// give the clamp's result bit for bit.
TEST(KroColourGamut, StepwiseMatchesClamp) {
    const KroTriangleStruct triangle = {kA.x, kA.y, kB.x, kB.y, kC.x, kC.y};
    const KroMeasureStruct measure = TriangleMeasure(kA, kB, kC);
    // Each point must lie outside the triangle, because the branch chain below has no case for an
    // inside point and would send it to edge BC.
    const KroXyStruct kPoints[] = {{0.5, 0.1}, {0.8, 0.2}, {0.1, 0.3}, {0.2, 0.7}, {0.5, 0.6}};
    for (const KroXyStruct& p : kPoints) {
        KroTriangleDiffStruct diff;
        KroWeightPairStruct weights;
        EXPECT_EQ(1, KROTriangleParams(&p, &triangle, &diff, &weights));
        EXPECT_SAME_DOUBLE(p.x - kB.x, diff.pbx);
        EXPECT_SAME_DOUBLE(kC.y - kA.y, diff.acy);
        KroXyStruct stepwise = p;
        // The order of the tests picks the edge: a negative weight of B means beyond AC, then a
        // negative weight of C means beyond AB, and what remains is beyond BC. For example, (0.2,
        // 0.7) has weights of about 1.34 for B and -0.31 for C, so it goes to AB.
        if (weights.sb < 0.0) {
            KROClampBeyondAC(&diff, &triangle, &stepwise);
        } else if (weights.tc < 0.0) {
            KROClampBeyondAB(&diff, &triangle, &stepwise);
        } else {
            KROClampBeyondBC(&diff, &triangle, &stepwise);
        }
        double x = p.x;
        double y = p.y;
        KROClampToGamut(&measure, &x, &y);
        EXPECT_SAME_DOUBLE(x, stepwise.x);
        EXPECT_SAME_DOUBLE(y, stepwise.y);
    }

    // P = A + 0.25 (B - A) + 0.5 (C - A) has the weights 0.5 of C, 0.25 of B.
    const KroXyStruct p = {0.15 + 0.25 * 0.15 + 0.5 * 0.49, 0.06 + 0.25 * 0.54 + 0.5 * 0.27};
    KroTriangleDiffStruct diff;
    KroWeightPairStruct weights;
    KROTriangleParams(&p, &triangle, &diff, &weights);
    EXPECT_NEAR(0.5, weights.tc, 1e-12);
    EXPECT_NEAR(0.25, weights.sb, 1e-12);
}

TEST(KroColourGamut, ProjectOntoLine) {
    KroXyStruct point = {1.0, 1.0};
    EXPECT_EQ(1, KROProjectOntoLine(&point, 0.0, 0.0, 2.0, 0.0));
    EXPECT_SAME_DOUBLE(1.0, point.x);
    EXPECT_SAME_DOUBLE(0.0, point.y);

    // Both ends of the line coincide, so there is no direction to project along: status 0, point
    // unchanged.
    point = {0.3, 0.7};
    EXPECT_EQ(0, KROProjectOntoLine(&point, 0.2, 0.4, 0.2, 0.4));
    EXPECT_SAME_DOUBLE(0.3, point.x);
    EXPECT_SAME_DOUBLE(0.7, point.y);
}

}  // namespace
