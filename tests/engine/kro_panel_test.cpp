// Panel model: patch numbering, gamma estimation and the forward model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel_samples.h"
#include "engine/kro_layout.h"
#include "engine/kro_colour.h"
#include "engine/kro_panel.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Equal up to rounding: a relative error of a few thousand ulps at most.
void ExpectCloseTriple(const KroTripleStruct& expected, const KroTripleStruct& actual) {
    const double kRel = 1e-12;
    EXPECT_NEAR(expected.c0, actual.c0, kRel * std::fabs(expected.c0) + 1e-300);
    EXPECT_NEAR(expected.c1, actual.c1, kRel * std::fabs(expected.c1) + 1e-300);
    EXPECT_NEAR(expected.c2, actual.c2, kRel * std::fabs(expected.c2) + 1e-300);
}

KroTripleStruct PatchXyz(const KroMeasureStruct& measure, int32_t patch) {
    const KroTripleStruct& p = measure.patch[patch];
    KroTripleStruct xyz;
    KROXyyToXyz(&xyz.c0, &xyz.c1, &xyz.c2, p.c0, p.c1, p.c2);
    return xyz;
}

TEST(KroPanelPatches, GridLandmarks) {
    EXPECT_EQ(kKroPatchPrimary0, KROGridPatchIndex(3, 0, 0));
    EXPECT_EQ(kKroPatchPrimary1, KROGridPatchIndex(0, 3, 0));
    EXPECT_EQ(kKroPatchPrimary2, KROGridPatchIndex(0, 0, 3));
    EXPECT_EQ(kKroPatchWhite, KROGridPatchIndex(3, 3, 3));
    EXPECT_EQ(kKroPatchBlack, KROGridPatchIndex(0, 0, 0));
    EXPECT_EQ(48, kKroPatchPrimary0);
    EXPECT_EQ(12, kKroPatchPrimary1);
    EXPECT_EQ(3, kKroPatchPrimary2);
    EXPECT_EQ(63, kKroPatchWhite);
}

TEST(KroPanelGamma, RampRatios) {
    struct Case {
        const char* name;
        double lum[3];
        double gamma;
    };
    static const Case kCases[] = {
        {"square law", {1.0, 4.0, 9.0}, 2.0},
        {"linear", {1.0, 2.0, 3.0}, 1.0},
        {"scaled square law", {10.0, 40.0, 90.0}, 2.0},
        {"flat", {5.0, 5.0, 5.0}, 0.0},
    };
    for (const Case& c : kCases) {
        for (int32_t n = 0; n < 3; ++n) {
            SCOPED_TRACE(testing::Message() << c.name << ", channel " << n);
            // Every patch is filled with unrelated values: only the Y of the
            // channel's three ramp patches may matter.
            KroMeasureStruct measure;
            for (int32_t i = 0; i < kKroPatchCount; ++i) {
                measure.patch[i] = {0.1 + 0.003 * i, 0.5 - 0.002 * i, 7.0 + 13.0 * i};
            }
            for (int32_t level = 1; level <= 3; ++level) {
                const int32_t patch =
                    KROGridPatchIndex(n == 0 ? level : 0, n == 1 ? level : 0, n == 2 ? level : 0);
                measure.patch[patch].c2 = c.lum[level - 1];
            }
            KroTripleStruct gamma = {7.0, 7.0, 7.0};
            EXPECT_EQ(1, KROEstimateGamma(&measure, &gamma));
            const double got = (n == 0) ? gamma.c0 : ((n == 1) ? gamma.c1 : gamma.c2);
            EXPECT_SAME_DOUBLE(c.gamma, got);
        }
    }
}

TEST(KroPanelGamma, CaseB) {
    const KroMeasureStruct measure = KROKernelCaseMeasure();
    const std::vector<std::vector<double>> samples = KROKernelSamples("gamma");
    ASSERT_EQ(1u, samples.size());
    ASSERT_EQ(3u, samples[0].size());
    KroTripleStruct gamma;
    KROEstimateGamma(&measure, &gamma);
    ExpectSameTriple({samples[0][0], samples[0][1], samples[0][2]}, gamma);
}

TEST(KroPanelGamma, GridNodeCode) {
    const KroTripleStruct gamma = {2.2, 2.2, 1.0};
    KroTripleStruct out;
    EXPECT_EQ(1, KROGridNodeCode(0, 3, 1, &gamma, &out));
    ExpectSameTriple({0.0, 4095.0, 1365.0}, out);
}

TEST(KroPanelModel, SamplesOfCaseB) {
    const KroMeasureStruct measure = KROKernelCaseMeasure();
    KroTripleStruct gamma;
    KROEstimateGamma(&measure, &gamma);
    const std::vector<std::vector<double>> samples = KROKernelSamples("predict");
    ASSERT_EQ(300u, samples.size());
    for (size_t s = 0; s < samples.size(); ++s) {
        const std::vector<double>& v = samples[s];
        ASSERT_EQ(6u, v.size());
        SCOPED_TRACE(s);
        const KroTripleStruct codes = {v[0], v[1], v[2]};
        KroTripleStruct xyz;
        EXPECT_EQ(1, KROPredictXyz(&measure, &codes, &gamma, &xyz));
        ExpectSameTriple({v[3], v[4], v[5]}, xyz);
    }
}

// At grid codes the model reproduces the measured grid patch.
TEST(KroPanelModel, GridCodesGiveGridPatches) {
    const KroMeasureStruct measure = KROKernelCaseMeasure();
    KroTripleStruct gamma;
    KROEstimateGamma(&measure, &gamma);
    for (int32_t a = 0; a < 4; ++a) {
        for (int32_t b = 0; b < 4; ++b) {
            for (int32_t c = 0; c < 4; ++c) {
                SCOPED_TRACE(testing::Message() << a << " " << b << " " << c);
                const KroTripleStruct codes = {1365.0 * a, 1365.0 * b, 1365.0 * c};
                KroTripleStruct predicted;
                KROPredictXyz(&measure, &codes, &gamma, &predicted);
                KroTripleStruct patch;
                EXPECT_EQ(1, KROGridPatchXyz(&measure, a, b, c, &patch));
                ExpectSameTriple(PatchXyz(measure, KROGridPatchIndex(a, b, c)), patch);
                ExpectCloseTriple(patch, predicted);
            }
        }
    }
}

// Only the eight corners of the selected cell may matter: every other
// patch, the 40 patches beyond the grid included, is set to NaN, and the
// prediction must stay bit for bit the same. A code outside 0..4095 is
// clamped into it first, so it predicts what the nearest code predicts.
TEST(KroPanelModel, CellSelection) {
    struct Case {
        const char* name;
        KroTripleStruct codes;
        KroTripleStruct sameAs;  // codes with the same prediction
        int32_t cell[3];
    };
    const double belowStep = std::nextafter(1365.0, 0.0);
    const Case kCases[] = {
        {"black", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0, 0, 0}},
        {"white uses the top cell", {4095.0, 4095.0, 4095.0}, {4095.0, 4095.0, 4095.0},
         {2, 2, 2}},
        {"cell boundaries", {1365.0, belowStep, 2730.0}, {1365.0, belowStep, 2730.0}, {1, 0, 2}},
        {"inside cells", {700.0, 2729.5, 4094.5}, {700.0, 2729.5, 4094.5}, {0, 1, 2}},
        {"out of range", {-5.0, 5000.0, 1e300}, {0.0, 4095.0, 4095.0}, {0, 2, 2}},
        {"infinite", {kInf, -kInf, 4095.5}, {4095.0, 0.0, 4095.0}, {2, 0, 2}},
    };
    const KroMeasureStruct clean = KROKernelCaseMeasure();
    KroTripleStruct gamma;
    KROEstimateGamma(&clean, &gamma);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        KroMeasureStruct poisoned = clean;
        for (int32_t i = 0; i < kKroPatchCount; ++i) {
            const int32_t level[3] = {i / 16, (i / 4) % 4, i % 4};
            bool corner = i < 64;
            for (int32_t n = 0; n < 3; ++n) {
                corner = corner && (level[n] == c.cell[n] || level[n] == c.cell[n] + 1);
            }
            if (!corner) {
                poisoned.patch[i] = {kNaN, kNaN, kNaN};
            }
        }
        KroTripleStruct expected;
        KROPredictXyz(&clean, &c.sameAs, &gamma, &expected);
        KroTripleStruct got;
        EXPECT_EQ(1, KROPredictXyz(&poisoned, &c.codes, &gamma, &got));
        ExpectSameTriple(expected, got);
        EXPECT_FALSE(std::isnan(got.c0) || std::isnan(got.c1) || std::isnan(got.c2));
    }
}

TEST(KroPanelModel, NaNCodeGivesNaN) {
    const KroMeasureStruct measure = KROKernelCaseMeasure();
    KroTripleStruct gamma;
    KROEstimateGamma(&measure, &gamma);
    const KroTripleStruct codes = {kNaN, 100.0, 3000.0};
    KroTripleStruct xyz;
    EXPECT_EQ(1, KROPredictXyz(&measure, &codes, &gamma, &xyz));
    EXPECT_TRUE(std::isnan(xyz.c0));
    EXPECT_TRUE(std::isnan(xyz.c1));
    EXPECT_TRUE(std::isnan(xyz.c2));
}

// Along channel 0 between patches 0 and 16, at half the code of level 1:
// the weight of patch 16 is 0.5 in code space and 0.25 with exponent 2.
TEST(KroPanelModel, WarpedWeights) {
    struct Case {
        const char* name;
        KroTripleStruct gamma;
        double upperWeight;
    };
    static const Case kCases[] = {
        {"linear", {1.0, 1.0, 1.0}, 0.5},
        {"square law", {2.0, 1.0, 1.0}, 0.25},
    };
    const KroMeasureStruct measure = KROKernelCaseMeasure();
    const KroTripleStruct lower = PatchXyz(measure, KROGridPatchIndex(0, 0, 0));
    const KroTripleStruct upper = PatchXyz(measure, KROGridPatchIndex(1, 0, 0));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const double w = c.upperWeight;
        const KroTripleStruct expected = {(1.0 - w) * lower.c0 + w * upper.c0,
                                          (1.0 - w) * lower.c1 + w * upper.c1,
                                          (1.0 - w) * lower.c2 + w * upper.c2};
        const KroTripleStruct codes = {682.5, 0.0, 0.0};
        KroTripleStruct xyz;
        KROPredictXyz(&measure, &codes, &c.gamma, &xyz);
        ExpectCloseTriple(expected, xyz);
    }
}

// The blend reads the lower bound of channel 0 from corners 0, 3, 4 and 7,
// the other lower bounds from corner 0 and the spans from corners 1, 3 and
// 4 only; every other coordinate here is 1000 and must not matter. The
// values are chosen so that every step is exact.
TEST(KroPanelModel, TrilinearReadsItsBounds) {
    const double kUnused = 1000.0;
    const KroTripleStruct coords[8] = {
        {0.0, 0.0, 0.0},          {4.0, kUnused, kUnused},  {kUnused, kUnused, kUnused},
        {1.0, 2.0, kUnused},      {2.0, kUnused, 2.0},      {kUnused, kUnused, kUnused},
        {kUnused, kUnused, kUnused}, {3.0, kUnused, kUnused},
    };
    KroTripleStruct values[8];
    for (int32_t k = 0; k < 8; ++k) {
        values[k] = {1.0 * k, 8.0 * k, -1.0 * k};
    }
    // Edges along channel 0: 0.5, 2.75, 4 and 7.25; along channel 1: 1.625
    // and 5.625; along channel 2: 3.625.
    const KroTripleStruct warped = {2.0, 1.0, 1.0};
    KroTripleStruct xyz;
    EXPECT_EQ(1, KROTrilinearXyz(&warped, values, coords, &xyz));
    ExpectSameTriple({3.625, 29.0, -3.625}, xyz);
}

// A grid patch with x = 0 or y = 0 enters its corner as XYZ (0, 0, 0).
TEST(KroPanelModel, ZeroChromaticityPatchIsBlack) {
    KroMeasureStruct measure = KROKernelCaseMeasure();
    KroTripleStruct gamma;
    KROEstimateGamma(&measure, &gamma);
    measure.patch[kKroPatchBlack] = {0.0, 0.3, 5.0};
    measure.patch[kKroPatchPrimary2] = {0.2, 0.0, 5.0};

    KroTripleStruct xyz;
    KROGridPatchXyz(&measure, 0, 0, 3, &xyz);
    ExpectSameTriple({0.0, 0.0, 0.0}, xyz);
    const KroTripleStruct codes = {0.0, 0.0, 0.0};
    KROPredictXyz(&measure, &codes, &gamma, &xyz);
    ExpectSameTriple({0.0, 0.0, 0.0}, xyz);
}

}  // namespace
