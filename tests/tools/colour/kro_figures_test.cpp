// The verification figures: the summary of a set of differences, the
// verdict, the golden target of any codes and the one figures function.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "colour/kro_figures.h"
#include "colour/kro_lcms.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"

namespace {

const double kNan = std::nan("");

// A patch of these codes and difference; its node when the codes are one's.
KroFigurePatchStruct Patch(KroCodeStruct codes, double delta) {
    return {codes, KRONodeOfCodes(codes), {0.3, 0.3, 1.0}, {0.3, 0.3, 1.0}, delta};
}

std::vector<KroFigurePatchStruct> Patches(const std::vector<double>& deltas) {
    std::vector<KroFigurePatchStruct> patches;
    for (size_t k = 0; k < deltas.size(); ++k) {
        patches.push_back(Patch({static_cast<int32_t>(k % 4096), 0, 4095}, deltas[k]));
    }
    return patches;
}

std::vector<double> Ramp(int32_t n) {
    std::vector<double> values;
    for (int32_t k = n; k >= 1; --k) {
        values.push_back(k);
    }
    return values;
}

// Equal, or both not a number.
void ExpectSame(double got, double want, const char* what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << " " << got;
    } else {
        EXPECT_EQ(got, want) << what;
    }
}

}  // namespace

TEST(KroFigures, SummaryOfASetOfDifferences) {
    std::vector<double> withNan = Ramp(100);
    withNan[40] = kNan;
    const struct {
        const char* name;
        std::vector<double> deltas;
        int32_t count;
        double mean;
        double p95;
        double max;
        int32_t maxIndex;
    } kCases[] = {
        {"empty", {}, 0, 0.0, 0.0, 0.0, -1},
        {"one", {0.25}, 1, 0.25, 0.25, 0.25, 0},
        // Nearest rank: ceil(0.95 n)-th smallest.
        {"three", {0.5, 3.0, 1.0}, 3, 1.5, 3.0, 3.0, 1},
        {"twenty", Ramp(20), 20, 10.5, 19.0, 20.0, 0},
        {"hundred", Ramp(100), 100, 50.5, 95.0, 100.0, 0},
        {"hundred and one", Ramp(101), 101, 51.0, 96.0, 101.0, 0},
        // The first of equal largest differences.
        {"ties", {2.0, 5.0, 1.0, 5.0}, 4, 3.25, 5.0, 5.0, 1},
        // Summed in ascending order: 1 + 1 + 1e16 is 1e16 + 2, in set
        // order 1e16 (each 1 lost to rounding).
        {"ascending sum", {1e16, 1.0, 1.0}, 3, (1e16 + 2.0) / 3.0, 1e16, 1e16, 0},
        // Not a number counts above every number: the maximum and its patch
        // show it, the 95th percentile of 100 values does not.
        {"not a number", withNan, 100, kNan, 96.0, kNan, 40},
        {"not a number last", {kNan, 7.0}, 2, kNan, kNan, kNan, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const KroSummaryStruct s = KROSummaryOf(Patches(c.deltas));
        EXPECT_EQ(s.count, c.count);
        ExpectSame(s.mean, c.mean, "mean");
        ExpectSame(s.p95, c.p95, "p95");
        ExpectSame(s.max, c.max, "max");
        EXPECT_EQ(s.maxIndex, c.maxIndex);
    }
}

TEST(KroFigures, SummaryOfGrayWhiteAndNodes) {
    const std::vector<KroFigurePatchStruct> patches = {
        Patch({4095, 0, 0}, 9.0),       Patch({0, 0, 0}, 1.0),
        Patch({4095, 4095, 4095}, 3.0), Patch({1000, 1000, 1000}, 2.0),
        Patch({1000, 1001, 1000}, 4.0), Patch({4095, 4095, 4095}, 7.0),
    };
    const KroSummaryStruct s = KROSummaryOf(patches);
    EXPECT_EQ(s.grayCount, 4);
    EXPECT_EQ(s.grayMean, (1.0 + 3.0 + 2.0 + 7.0) / 4.0);
    EXPECT_EQ(s.white, 3.0);  // the first white patch
    EXPECT_EQ(s.maxIndex, 0);
    EXPECT_EQ(s.maxNode, KRONodeIndex(16, 0, 0));

    // The largest between nodes has no node; no gray and no white patch.
    const KroSummaryStruct between =
        KROSummaryOf({Patch({4095, 0, 0}, 1.0), Patch({100, 0, 0}, 2.0)});
    EXPECT_EQ(between.maxIndex, 1);
    EXPECT_EQ(between.maxNode, -1);
    EXPECT_EQ(between.grayCount, 0);
    EXPECT_EQ(between.grayMean, 0.0);
    EXPECT_TRUE(std::isnan(between.white));
}

TEST(KroFigures, VerdictAgainstTwoSetsOfLimits) {
    const struct {
        double mean;
        double max;
        double white;
        int32_t verdict;
    } kCases[] = {
        {0.0, 0.0, 0.0, 2},
        {1.0, 3.0, 1.0, 2},  // at the recommended limits
        {1.01, 0.0, 0.0, 1}, {0.0, 3.01, 0.0, 1}, {0.0, 0.0, 1.01, 1},
        {1.5, 4.0, 2.0, 1},  // at the nominal limits
        {1.51, 0.0, 0.0, 0}, {0.0, 4.01, 0.0, 0}, {0.0, 0.0, 2.01, 0},
        {kNan, 0.0, 0.0, 0}, {0.0, kNan, 0.0, 0}, {0.0, 0.0, kNan, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.mean) + " " + std::to_string(c.max) + " " +
                     std::to_string(c.white));
        KroSummaryStruct s = KROSummaryOf({});
        s.mean = c.mean;
        s.max = c.max;
        s.white = c.white;
        EXPECT_EQ(KROVerdictOf(s, kKroLimitsRecommended, kKroLimitsNominal), c.verdict);
        // One set of limits: pass or fail.
        EXPECT_EQ(KROVerdictOf(s, kKroLimitsNominal, kKroLimitsNominal), c.verdict > 0 ? 2 : 0);
    }
}

TEST(KroFigures, GoldenTargetAtAndBetweenNodes) {
    // A golden set that is linear in no direction, so that every corner
    // and weight shows.
    auto golden = std::make_unique<KroGoldenStruct>();
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        golden->node[i] = {0.2 + 0.0001 * (i % 97), 0.25 + 0.0001 * (i % 89), 0.5 + 0.01 * i};
    }
    const auto xyz = [&golden](int32_t a, int32_t b, int32_t c) {
        return KROXyzOfXyy(golden->node[KRONodeIndex(a, b, c)]);
    };
    // At a node: the entry itself, Y scaled.
    const KroTripleStruct atNode = KROGoldenTargetOf(golden.get(), {256, 4095, 0}, 2.5);
    const KroTripleStruct& g = golden->node[KRONodeIndex(1, 16, 0)];
    EXPECT_EQ(atNode.c0, g.c0);
    EXPECT_EQ(atNode.c1, g.c1);
    EXPECT_EQ(atNode.c2, g.c2 * 2.5);

    // Fractions 0.5, 0.5, 0.78125 in cell (0, 0, 0): the tetrahedron runs
    // along channel 2, then channel 0 (equal fractions in channel order),
    // weights 0.21875, 0.28125, 0, 0.5.
    const KroTripleStruct v[4] = {xyz(0, 0, 0), xyz(0, 0, 1), xyz(1, 0, 1), xyz(1, 1, 1)};
    const double w[4] = {0.21875, 0.28125, 0.0, 0.5};
    KroTripleStruct want = {0.0, 0.0, 0.0};
    for (int32_t k = 0; k < 4; ++k) {
        want = {want.c0 + w[k] * v[k].c0, want.c1 + w[k] * v[k].c1, want.c2 + w[k] * v[k].c2};
    }
    const KroTripleStruct got = KROGoldenXyzAt(golden.get(), {128, 128, 200});
    EXPECT_EQ(got.c0, want.c0);
    EXPECT_EQ(got.c1, want.c1);
    EXPECT_EQ(got.c2, want.c2);
    const KroTripleStruct target = KROGoldenTargetOf(golden.get(), {128, 128, 200}, 2.5);
    const KroTripleStruct wantTarget = KROXyyOfXyz({want.c0 * 2.5, want.c1 * 2.5, want.c2 * 2.5});
    EXPECT_EQ(target.c0, wantTarget.c0);
    EXPECT_EQ(target.c1, wantTarget.c1);
    EXPECT_EQ(target.c2, wantTarget.c2);

    // The last cell is 255 codes wide; codes beyond 0..4095 are taken at the ends.
    const KroTripleStruct last = KROGoldenXyzAt(golden.get(), {3840 + 51, 0, 0});
    const KroTripleStruct lo = xyz(15, 0, 0);
    const KroTripleStruct hi = xyz(16, 0, 0);
    const double f = 51.0 / 255.0;
    EXPECT_EQ(last.c1, 0.0 + (1.0 - f) * lo.c1 + f * hi.c1);
    const KroTripleStruct clamped = KROGoldenXyzAt(golden.get(), {-5, 5000, 100});
    const KroTripleStruct inside = KROGoldenXyzAt(golden.get(), {0, 4095, 100});
    EXPECT_EQ(clamped.c0, inside.c0);
    EXPECT_EQ(clamped.c1, inside.c1);
    EXPECT_EQ(clamped.c2, inside.c2);
}

TEST(KroFigures, FiguresOfAPatchSet) {
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS";
    }
    const KroTripleStruct white = KROXyzOfXyy({0.3127, 0.329, 200.0});
    std::vector<KroFigurePatchStruct> patches = {
        {{4095, 4095, 4095}, kKroWhiteNode, {0.3127, 0.329, 200.0}, {0.3127, 0.329, 200.0}, kNan},
        {{4095, 0, 0}, KRONodeIndex(16, 0, 0), {0.64, 0.33, 42.0}, {0.63, 0.335, 41.0}, kNan},
        {{100, 100, 100}, -1, {0.3127, 0.329, 1.0}, {0.3227, 0.329, 1.0}, kNan},
    };
    const KroSummaryStruct s = KROFiguresOf(&patches, white);
    EXPECT_EQ(patches[0].delta, 0.0);
    for (const KroFigurePatchStruct& p : patches) {
        const KroTripleStruct target = KROXyzOfXyy(p.targetXyy);
        const KroTripleStruct shown = KROXyzOfXyy(p.shownXyy);
        EXPECT_EQ(p.delta, KRODeltaE2000(&white, &shown, &target));
    }
    EXPECT_GT(patches[1].delta, 0.5);
    EXPECT_GT(patches[2].delta, 0.5);
    const KroSummaryStruct again = KROSummaryOf(patches);
    EXPECT_EQ(s.mean, again.mean);
    EXPECT_EQ(s.max, again.max);
    EXPECT_EQ(s.maxIndex, again.maxIndex);
    EXPECT_EQ(s.white, 0.0);
    EXPECT_EQ(s.grayCount, 2);
}

namespace {

KroFigurePatchStruct Shown(KroCodeStruct codes, KroTripleStruct target, KroTripleStruct shown,
                           double delta = 0.0) {
    return {codes, KRONodeOfCodes(codes), target, shown, delta};
}

// The sRGB primaries as shown, white, black and a few targets.
std::vector<KroFigurePatchStruct> PanelSet(double blackY) {
    return {
        Shown({4095, 0, 0}, {0.64, 0.33, 20.0}, {0.64, 0.33, 21.0}),
        Shown({0, 4095, 0}, {0.30, 0.60, 70.0}, {0.30, 0.60, 71.0}),
        Shown({0, 0, 4095}, {0.15, 0.06, 7.0}, {0.15, 0.06, 7.0}),
        Shown({4095, 4095, 4095}, {0.3127, 0.329, 100.0}, {0.3127, 0.329, 100.0}),
        Shown({0, 0, 0}, {0.3127, 0.329, 0.0}, {0.3127, 0.329, blackY}, 0.4),
        Shown({2048, 2048, 2048}, {0.3127, 0.329, 21.0}, {0.3150, 0.329, 21.0}, 0.9),
        Shown({256, 256, 256}, {0.3127, 0.329, 0.5}, {0.3300, 0.329, 0.5}, 5.0),
        Shown({4095, 0, 256}, {0.70, 0.29, 20.0}, {0.64, 0.33, 20.0}),  // beyond red
        Shown({4095, 0, 512}, {0.64, 0.33, 20.0}, {0.64, 0.33, 20.0}),  // on red
    };
}

}  // namespace

// The figures pipeline fills every patch's CIELAB and the CIEDE2000 terms
// of the same difference: their squares and the rotation term give delta².
TEST(KroFigures, PatchesCarryLabAndTheTermsOfTheirDifference) {
    std::vector<KroFigurePatchStruct> patches = PanelSet(0.1);
    const KroTripleStruct white = KROXyzOfXyy({0.3127, 0.329, 100.0});
    KROFiguresOf(&patches, white);
    for (const KroFigurePatchStruct& p : patches) {
        const KroTripleStruct t = KROXyzOfXyy(p.targetXyy);
        const KroTripleStruct m = KROXyzOfXyy(p.shownXyy);
        const KroTripleStruct tl = KROLabOf(&white, &t);
        const KroTripleStruct ml = KROLabOf(&white, &m);
        EXPECT_EQ(p.targetLab.c0, tl.c0);
        EXPECT_EQ(p.shownLab.c2, ml.c2);
        const KroDeltaE2000PartsStruct parts = KRODeltaE2000Parts(tl, ml);
        EXPECT_NEAR(parts.total, p.delta, 1e-9);
        EXPECT_EQ(p.deltaL, parts.dL);
        EXPECT_EQ(p.deltaC, parts.dC);
        EXPECT_EQ(p.deltaH, parts.dH);
    }
    // White: L* 100; a brighter red: a positive lightness term.
    EXPECT_NEAR(patches[3].targetLab.c0, 100.0, 1e-9);
    EXPECT_GT(patches[0].deltaL, 0.0);
}

TEST(KroFigures, GamutFlagFromTheShownPrimaries) {
    std::vector<KroFigurePatchStruct> patches = PanelSet(0.1);
    ASSERT_TRUE(KROMarkOutsideGamut(&patches));
    for (size_t i = 0; i < patches.size(); ++i) {
        EXPECT_EQ(patches[i].outsideGamut, i == 7) << i;
    }
    // Without a primary nothing is known and nothing flagged.
    patches.erase(patches.begin() + 2);
    for (KroFigurePatchStruct& p : patches) {
        p.outsideGamut = true;
    }
    EXPECT_FALSE(KROMarkOutsideGamut(&patches));
    EXPECT_TRUE(patches[6].outsideGamut);
}

TEST(KroFigures, BlackWhiteContrastAndGrayBalance) {
    const std::vector<KroFigurePatchStruct> lit = PanelSet(0.1);
    const KroBlackWhiteStruct b = KROBlackWhiteOf(lit);
    EXPECT_EQ(b.blackIndex, 4);
    EXPECT_EQ(b.whiteIndex, 3);
    EXPECT_EQ(b.blackY, 0.1);
    EXPECT_EQ(b.whiteY, 100.0);
    EXPECT_NEAR(b.contrast, 1000.0, 1e-9);
    EXPECT_EQ(b.blackDelta, 0.4);
    EXPECT_TRUE(b.blackLimited);
    const KroBlackWhiteStruct dark = KROBlackWhiteOf(PanelSet(0.0));
    EXPECT_TRUE(std::isinf(dark.contrast));
    EXPECT_FALSE(dark.blackLimited);
    // Gray at or above 10 % of white: white and 2048 (21 %), not 256 (0.5 %).
    const KroGrayBalanceStruct g = KROGrayBalanceOf(lit, kKroGrayBalanceLevel);
    EXPECT_EQ(g.count, 2);
    EXPECT_EQ(g.maxDeltaUvIndex, 5);
    EXPECT_NEAR(g.maxDeltaUv, KRODeltaUv({0.3127, 0.329}, {0.3150, 0.329}), 1e-15);
    EXPECT_EQ(g.maxDeltaIndex, 5);
    EXPECT_EQ(g.maxDelta, 0.9);
    EXPECT_EQ(KROGrayVerdictOf(g), 2);
    const KroGrayBalanceStruct all = KROGrayBalanceOf(lit, 0.0);
    EXPECT_EQ(all.count, 3);
    EXPECT_EQ(all.maxDeltaIndex, 6);
    EXPECT_EQ(KROGrayVerdictOf(all), 0);
    EXPECT_EQ(KROGrayVerdictOf(KroGrayBalanceStruct{0, 0.0, -1, 0.0, -1}), 2);
}
