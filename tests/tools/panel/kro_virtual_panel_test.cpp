// Properties of the virtual panel, of the simulated instrument and of the
// ideal golden display, and the bundled example data as their output. The
// closed loop through a generated table is in kro_closed_loop_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "colour/kro_figures.h"
#include "colour/kro_lcms.h"
#include "engine/kro_colour.h"
#include "engine/kro_correction.h"
#include "engine/kro_layout.h"
#include "io/kro_validate.h"
#include "kro_same_bits.h"
#include "panel/kro_ideal_display.h"
#include "panel/kro_instrument.h"
#include "panel/kro_refine_loop.h"
#include "panel/kro_virtual_panel.h"
#include "refine/kro_refine_chart.h"
#include "report/kro_report.h"
#include "test_data.h"

namespace {

TEST(KroVirtualPanel, MeasurementSetIsAPhysicalPanel) {
    const KroVirtualPanelStruct panel = KROVirtualPanelExample();
    auto measure = std::make_unique<KroMeasureStruct>();
    KROVirtualPanelMeasure(panel, measure.get());
    KroValidationStruct result;
    EXPECT_EQ(KROValidateMeasureSet(measure.get(), &result), 1) << result.rule << " " << result.index;
    // The black level shows at (0, 0, 0); the top corner set is shown at 4095.
    EXPECT_EQ(measure->patch[0].c2, panel.blackY);
    const KroTripleStruct top = KROVirtualPanelXyy(panel, KroCodeStruct{3968, 3840, 4095});
    EXPECT_EQ(measure->patch[100].c2, top.c2);

    // Luminance rises with every channel's code.
    for (int32_t c = 0; c < 3; ++c) {
        double previous = -1.0;
        for (int32_t code = 0; code <= 4095; code += 63) {
            const KroCodeStruct codes = {c == 0 ? code : 0, c == 1 ? code : 0, c == 2 ? code : 0};
            const double y = KROVirtualPanelXyy(panel, codes).c2;
            EXPECT_GT(y, previous) << "channel " << c << " code " << code;
            previous = y;
        }
    }
    // Not a pure power law: above the black level, the exponent seen from
    // full drive differs between half and quarter drive.
    for (int32_t c = 0; c < 3; ++c) {
        auto lum = [&](int32_t code) {
            const KroCodeStruct codes = {c == 0 ? code : 0, c == 1 ? code : 0, c == 2 ? code : 0};
            return KROVirtualPanelXyy(panel, codes).c2 - panel.blackY;
        };
        const double half = std::log(lum(2048) / lum(4095)) / std::log(2048.0 / 4095.0);
        const double quarter = std::log(lum(1024) / lum(4095)) / std::log(1024.0 / 4095.0);
        EXPECT_GT(std::fabs(half - quarter), 0.02) << "channel " << c;
    }
    // The channels interact: full white is darker than its parts add up to.
    const double sumOfParts = measure->patch[48].c2 + measure->patch[12].c2 +
                              measure->patch[3].c2 - 2.0 * measure->patch[0].c2;
    EXPECT_LT(measure->patch[63].c2, 0.99 * sumOfParts);
    EXPECT_GT(measure->patch[63].c2, 0.95 * sumOfParts);
    // Codes beyond the drive range show as the nearest code.
    const KroTripleStruct clamped = KROVirtualPanelXyy(panel, KroCodeStruct{-5, 5000, 4095});
    const KroTripleStruct edge = KROVirtualPanelXyy(panel, KroCodeStruct{0, 4095, 4095});
    EXPECT_EQ(clamped.c2, edge.c2);
}

// Every row of the panel table: found by its name (the name list and the
// rows agree), the same bits on every call, finite and not negative, black
// at the row's black level, and brighter with every channel's code.
TEST(KroVirtualPanel, EveryRowIsAPhysicalPanel) {
    for (int32_t p = 0; p < kKroVirtualPanelCount; ++p) {
        const KroVirtualPanelRowStruct& row = kKroVirtualPanelRows[p];
        ASSERT_STREQ(row.name, kKroVirtualPanelNames[p]);
        KroVirtualPanelStruct panel;
        ASSERT_TRUE(KROVirtualPanelByName(row.name, &panel));
        EXPECT_EQ(KROVirtualPanelXyy(panel, KroCodeStruct{0, 0, 0}).c2, row.panel.blackY) << row.name;
        for (int32_t c = 0; c < 3; ++c) {
            double previous = -1.0;
            for (int32_t code = 0; code <= 4095; code += 91) {
                const KroCodeStruct codes = {c == 0 ? code : 1000, c == 1 ? code : 1000,
                                             c == 2 ? code : 1000};
                const KroTripleStruct xyz = KROVirtualPanelXyz(panel, codes);
                const KroTripleStruct again = KROVirtualPanelXyz(panel, codes);
                EXPECT_TRUE(KROSameBits(xyz.c0, again.c0) && KROSameBits(xyz.c2, again.c2));
                EXPECT_TRUE(std::isfinite(xyz.c0) && std::isfinite(xyz.c1) && std::isfinite(xyz.c2));
                EXPECT_TRUE(xyz.c0 >= 0.0 && xyz.c2 >= 0.0) << row.name << " " << code;
                EXPECT_GT(xyz.c1, previous) << row.name << " channel " << c << " code " << code;
                previous = xyz.c1;
            }
        }
    }
}

// Each panel built outside the separable model differs from the example
// panel (its base) by the property its effect gives, and the example panel
// has none of them: a probe per effect, the same probe on both panels.
TEST(KroVirtualPanel, EffectsOutsideTheSeparableModel) {
    auto above = [](const KroVirtualPanelStruct& panel, const KroCodeStruct& codes) {
        const KroTripleStruct xyz = KROVirtualPanelXyz(panel, codes);
        const KroTripleStruct black = KROVirtualPanelXyz(panel, {0, 0, 0});
        return KroTripleStruct{xyz.c0 - black.c0, xyz.c1 - black.c1, xyz.c2 - black.c2};
    };
    auto xOf = [](const KroTripleStruct& xyz) { return xyz.c0 / (xyz.c0 + xyz.c1 + xyz.c2); };
    struct ProbeCase {
        const char* panel;
        // The probe: 0 on a separable panel without interaction, a share.
        double (*probe)(const KroVirtualPanelStruct&);
        double exampleAtMost;
        double panelAtLeast;
    };
    const ProbeCase cases[] = {
        // Red alone: the chromaticity at a quarter drive is not full red's.
        {"drive-chroma",
         [](const KroVirtualPanelStruct& p) {
             auto a = [&](int32_t code) {
                 const KroTripleStruct xyz = KROVirtualPanelXyz(p, {code, 0, 0});
                 const KroTripleStruct black = KROVirtualPanelXyz(p, {0, 0, 0});
                 const double x = xyz.c0 - black.c0, y = xyz.c1 - black.c1, z = xyz.c2 - black.c2;
                 return x / (x + y + z);
             };
             return std::fabs(a(1024) - a(4095));
         },
         1e-12, 0.01},
        // Green's tone at 45 % drive above the power law through its
        // neighbours at 30 % and 60 % drive (relative to full green).
        {"tone-bump",
         [](const KroVirtualPanelStruct& p) {
             auto y = [&](int32_t code) {
                 return KROVirtualPanelXyz(p, {0, code, 0}).c1 - KROVirtualPanelXyz(p, {0, 0, 0}).c1;
             };
             const double gamma = std::log(y(2457) / y(1229)) / std::log(2.0);
             const double law = y(1229) * std::pow(1843.0 / 1229.0, gamma);
             return (y(1843) - law) / y(4095);
         },
         0.002, 0.008},
        // Red's slope over the top 5 % of the drive against its slope from
        // 75 to 80 % (the tone steepens towards full drive without a knee).
        {"knee",
         [](const KroVirtualPanelStruct& p) {
             auto y = [&](int32_t code) { return KROVirtualPanelXyz(p, {code, 0, 0}).c1; };
             return 1.0 - (y(4095) - y(3890)) / (y(3277) - y(3072));
         },
         0.0, 0.3},
        // Full white against its three channels alone (above black).
        {"power-limit",
         [](const KroVirtualPanelStruct& p) {
             auto y = [&](const KroCodeStruct& c) {
                 return KROVirtualPanelXyz(p, c).c1 - KROVirtualPanelXyz(p, {0, 0, 0}).c1;
             };
             return 1.0 - y({4095, 4095, 4095}) /
                              (y({4095, 0, 0}) + y({0, 4095, 0}) + y({0, 0, 4095}));
         },
         0.04, 0.1},
        // A mid gray's Z against its three channels alone: the crosstalk
        // lifts blue within the gray.
        {"crosstalk",
         [](const KroVirtualPanelStruct& p) {
             auto z = [&](const KroCodeStruct& c) {
                 return KROVirtualPanelXyz(p, c).c2 - KROVirtualPanelXyz(p, {0, 0, 0}).c2;
             };
             return z({2048, 2048, 2048}) / (z({2048, 0, 0}) + z({0, 2048, 0}) + z({0, 0, 2048})) -
                    1.0;
         },
         0.0, 0.05},
    };
    const KroVirtualPanelStruct example = KROVirtualPanelExample();
    for (const ProbeCase& c : cases) {
        KroVirtualPanelStruct panel;
        ASSERT_TRUE(KROVirtualPanelByName(c.panel, &panel));
        EXPECT_LE(c.probe(example), c.exampleAtMost) << c.panel;
        EXPECT_GE(c.probe(panel), c.panelAtLeast) << c.panel;
    }
    // The wide-gamut red lies on the spectrum locus (Z about 0); the narrow
    // panel's red is inside the golden set's (sRGB red x 0.64).
    KroVirtualPanelStruct wide;
    ASSERT_TRUE(KROVirtualPanelByName("wide-gamut", &wide));
    const KroTripleStruct red = above(wide, {4095, 0, 0});
    EXPECT_LT(std::fabs(red.c2), 1e-9 * red.c1);
    KroVirtualPanelStruct narrow;
    ASSERT_TRUE(KROVirtualPanelByName("narrow-gamut", &narrow));
    EXPECT_LT(xOf(above(narrow, {4095, 0, 0})), 0.62);
}

TEST(KroVirtualPanel, IdealGoldenSet) {
    auto golden = std::make_unique<KroGoldenStruct>();
    KROIdealGoldenSet(golden.get());
    EXPECT_EQ(KROValidateGoldenSet(golden.get(), nullptr), 1);
    const KroTripleStruct& white = golden->node[kKroWhiteNode];
    EXPECT_NEAR(white.c0, 0.299, 1e-12);
    EXPECT_NEAR(white.c1, 0.315, 1e-12);
    EXPECT_NEAR(white.c2, 1.0, 1e-12);
    // Gamma 2.2 along the gray axis, at the white chromaticity.
    const KroTripleStruct& gray = golden->node[8 * kKroGrayStride];
    EXPECT_NEAR(gray.c2, std::pow(2048.0 / 4095.0, 2.2), 1e-12);
    EXPECT_NEAR(gray.c0, 0.299, 1e-12);
    // Red alone at full drive: the sRGB red primary.
    EXPECT_NEAR(golden->node[KRONodeIndex(16, 0, 0)].c0, 0.64, 1e-12);
    EXPECT_NEAR(golden->node[KRONodeIndex(16, 0, 0)].c1, 0.33, 1e-12);
}

TEST(KroVirtualPanel, BundledExampleIsThePanelsOutput) {
    auto measure = std::make_unique<KroMeasureStruct>();
    KROVirtualPanelMeasure(KROVirtualPanelExample(), measure.get());
    auto golden = std::make_unique<KroGoldenStruct>();
    KROIdealGoldenSet(golden.get());
    const std::vector<KroTripleStruct> patches =
        KROTestReadXyyFile(KROTestDataPath("../../examples/copydata.csv"));
    const std::vector<KroTripleStruct> nodes =
        KROTestReadXyyFile(KROTestDataPath("../../examples/goldendata.csv"));
    ASSERT_EQ(patches.size(), static_cast<size_t>(kKroPatchCount));
    ASSERT_EQ(nodes.size(), static_cast<size_t>(kKroNodeCount));
    // Equal up to the last bits a platform's pow may differ in.
    auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fabs(b); };
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        EXPECT_TRUE(near(patches[p].c0, measure->patch[p].c0) &&
                    near(patches[p].c1, measure->patch[p].c1) &&
                    near(patches[p].c2, measure->patch[p].c2))
            << "patch " << p;
    }
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        ASSERT_TRUE(near(nodes[i].c0, golden->node[i].c0) && near(nodes[i].c1, golden->node[i].c1) &&
                    near(nodes[i].c2, golden->node[i].c2))
            << "node " << i;
    }
}

// Many readings of one colour: each component's relative deviation is
// sigma, half of its variance common to X, Y and Z and half its own, so the
// chromaticity moves with the own parts only; the dark offset adds the
// floor's variance; readings are never negative.
TEST(KroInstrument, ReadingStatistics) {
    constexpr int32_t kReadings = 40000;
    const double sigma = 0.003;
    const KroTripleStruct truth = {120.0, 120.0, 120.0};  // x = y = 1/3
    KroInstrumentReader reader(KroInstrumentStruct{sigma, 0.0, 11});
    double sum[3] = {0.0, 0.0, 0.0};
    double square[3] = {0.0, 0.0, 0.0};
    double crossXy = 0.0;
    double differenceSquare = 0.0;
    double xSum = 0.0;
    double xSquare = 0.0;
    for (int32_t i = 0; i < kReadings; ++i) {
        const KroTripleStruct read = reader.ReadXyz(truth);
        const double r[3] = {read.c0 / truth.c0 - 1.0, read.c1 / truth.c1 - 1.0,
                             read.c2 / truth.c2 - 1.0};
        for (int k = 0; k < 3; ++k) {
            sum[k] += r[k];
            square[k] += r[k] * r[k];
        }
        crossXy += r[0] * r[1];
        differenceSquare += (r[0] - r[1]) * (r[0] - r[1]);
        const double x = read.c0 / (read.c0 + read.c1 + read.c2) - 1.0 / 3.0;
        xSum += x;
        xSquare += x * x;
    }
    const double n = kReadings;
    const double variance = sigma * sigma;
    for (int k = 0; k < 3; ++k) {
        // Unbiased within four standard errors; the variance within 5 %.
        EXPECT_LT(std::fabs(sum[k] / n), 4.0 * sigma / std::sqrt(n)) << k;
        EXPECT_NEAR(square[k] / n, variance, 0.05 * variance) << k;
    }
    // Common part: the covariance of two components is half the variance;
    // their difference holds only the own parts (sigma^2 / 2 each).
    EXPECT_NEAR(crossXy / n, 0.5 * variance, 0.05 * variance);
    EXPECT_NEAR(differenceSquare / n, variance, 0.05 * variance);
    // x of a neutral colour moves by (e_X - mean e) / 3: variance
    // sigma^2 / 27, half of what independent components would give.
    EXPECT_LT(std::fabs(xSum / n), 4.0 * sigma / std::sqrt(27.0 * n));
    EXPECT_NEAR(xSquare / n, variance / 27.0, 0.05 * variance / 27.0);

    // The dark offset: on a dim patch it adds floor^2 per component; near
    // zero a reading is clipped, never negative.
    const double floor = 0.01;
    KroInstrumentReader dark(KroInstrumentStruct{0.0, floor, 12});
    double offsetSum = 0.0;
    double offsetSquare = 0.0;
    bool clipped = false;
    for (int32_t i = 0; i < kReadings; ++i) {
        const double dim = dark.ReadXyz(KroTripleStruct{0.5, 0.5, 0.5}).c1 - 0.5;
        offsetSum += dim;
        offsetSquare += dim * dim;
        const KroTripleStruct black = dark.ReadXyz(KroTripleStruct{0.001, 0.0, 0.001});
        EXPECT_GE(black.c0, 0.0);
        EXPECT_GE(black.c1, 0.0);
        EXPECT_GE(black.c2, 0.0);
        clipped = clipped || black.c1 == 0.0;
    }
    EXPECT_LT(std::fabs(offsetSum / n), 4.0 * floor / std::sqrt(n));
    EXPECT_NEAR(offsetSquare / n, floor * floor, 0.05 * floor * floor);
    EXPECT_TRUE(clipped);
}

// The same seed gives the same readings, bit for bit and on every machine
// (the generator and the logarithm use no library function but sqrt); a
// zero instrument reads exactly and draws nothing.
TEST(KroInstrument, DeterministicAndExactAtZero) {
    KroInstrumentReader first(KroInstrumentStruct{0.001, 0.003, 1});
    EXPECT_EQ(first.Uniform(), 0x1.67e55eda1f8e2p-1);
    EXPECT_EQ(first.Normal(), 0x1.7484ae0a45021p-1);
    EXPECT_EQ(first.Normal(), 0x1.51b3047efa4d5p+1);
    KroInstrumentReader a(KroInstrumentStruct{0.001, 0.003, 1});
    const KroTripleStruct read = a.ReadXyz(KroTripleStruct{100.0, 200.0, 50.0});
    EXPECT_EQ(read.c0, 0x1.90978871517b4p+6);
    EXPECT_EQ(read.c1, 0x1.90e5825dc05b7p+7);
    EXPECT_EQ(read.c2, 0x1.8ffa260c24e8fp+5);
    KroInstrumentReader b(KroInstrumentStruct{0.001, 0.003, 1});
    KroInstrumentReader other(KroInstrumentStruct{0.001, 0.003, 2});
    b.ReadXyz(KroTripleStruct{100.0, 200.0, 50.0});
    other.ReadXyz(KroTripleStruct{100.0, 200.0, 50.0});
    for (int32_t i = 0; i < 100; ++i) {
        const KroTripleStruct xyy = {0.3, 0.32, 10.0 * i};
        const KroTripleStruct fromA = a.ReadXyy(xyy);
        const KroTripleStruct fromB = b.ReadXyy(xyy);
        EXPECT_TRUE(fromA.c0 == fromB.c0 && fromA.c1 == fromB.c1 && fromA.c2 == fromB.c2) << i;
        EXPECT_NE(other.ReadXyy(xyy).c2, fromA.c2) << i;
    }

    KroInstrumentReader exact(KroInstrumentStruct{0.0, 0.0, 5});
    EXPECT_TRUE(KROInstrumentExact(KroInstrumentStruct{0.0, 0.0, 5}));
    const KroTripleStruct xyz = {0.1, 0.30000000000000004, 1e-9};
    const KroTripleStruct same = exact.ReadXyz(xyz);
    EXPECT_TRUE(same.c0 == xyz.c0 && same.c1 == xyz.c1 && same.c2 == xyz.c2);
    // Nothing was drawn: the generator is where a fresh one of seed 5 is.
    KroInstrumentReader fresh(KroInstrumentStruct{0.0, 0.0, 5});
    EXPECT_EQ(exact.Uniform(), fresh.Uniform());
    // The measurement set read exactly is the panel's.
    auto measured = std::make_unique<KroMeasureStruct>();
    auto panel = std::make_unique<KroMeasureStruct>();
    KROLoopReadMeasureSet(KROVirtualPanelExample(), &exact, measured.get());
    KROVirtualPanelMeasure(KROVirtualPanelExample(), panel.get());
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        EXPECT_TRUE(measured->patch[p].c0 == panel->patch[p].c0 &&
                    measured->patch[p].c1 == panel->patch[p].c1 &&
                    measured->patch[p].c2 == panel->patch[p].c2)
            << p;
    }
}

TEST(KroInstrument, PortableLogarithm) {
    for (double x : {1e-300, 0.001, 0.5, 0.70710678118654746, 0.9999999, 1.0, 1.0000001, 2.0,
                     10.0, 12345.678, 1e300}) {
        const double want = std::log(x);
        const double ulp = std::fabs(std::nextafter(want, 2.0 * want + 1.0) - want);
        EXPECT_LE(std::fabs(KROPortableLog(x) - want), 4.0 * (ulp > 0.0 ? ulp : 1e-300)) << x;
    }
    EXPECT_EQ(KROPortableLog(1.0), 0.0);
    EXPECT_TRUE(std::isnan(KROPortableLog(0.0)));
    EXPECT_TRUE(std::isnan(KROPortableLog(-1.0)));
    EXPECT_TRUE(std::isnan(KROPortableLog(INFINITY)));
}

// --noise (SIGMA in percent, FLOOR in cd/m2) and --seed.
TEST(KroInstrument, OptionTexts) {
    struct Case {
        const char* noise;  // null: not given
        const char* seed;
        bool ok;
        double sigma;
        double floor;
        uint64_t wantSeed;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, nullptr, true, 0.0, 0.0, 1, ""},
        {"0.1,0.003", nullptr, true, 0.001, 0.003, 1, ""},
        {"0.3, 0.01", "18446744073709551615", true, 0.003, 0.01, UINT64_MAX, ""},
        {"0,0", "0", true, 0.0, 0.0, 0, ""},
        {nullptr, "3", false, 0, 0, 0,
         "--seed: only with --noise (without it every reading is exact)"},
        {"0.1", nullptr, false, 0, 0, 0,
         "--noise: '0.1' is not SIGMA,FLOOR (two numbers: percent, cd/m2)"},
        {"0.1,0.003,1", nullptr, false, 0, 0, 0,
         "--noise: '0.1,0.003,1' is not SIGMA,FLOOR (two numbers: percent, cd/m2)"},
        {"0.1,nan", nullptr, false, 0, 0, 0,
         "--noise: '0.1,nan' is not SIGMA,FLOOR (two numbers: percent, cd/m2)"},
        {"100,0", nullptr, false, 0, 0, 0,
         "--noise: SIGMA '100' is not a percentage in 0 .. below 100"},
        {"-0.1,0", nullptr, false, 0, 0, 0,
         "--noise: SIGMA '-0.1' is not a percentage in 0 .. below 100"},
        {"0.1,-1", nullptr, false, 0, 0, 0, "--noise: FLOOR '-1' is below 0"},
        {"0.1,0", "-1", false, 0, 0, 0,
         "--seed: '-1' is not a whole number of 0 or more (decimal digits)"},
        {"0.1,0", "", false, 0, 0, 0,
         "--seed: '' is not a whole number of 0 or more (decimal digits)"},
        {"0.1,0", "18446744073709551616", false, 0, 0, 0,
         "--seed: '18446744073709551616' is beyond 18446744073709551615"},
    };
    for (const Case& c : cases) {
        const std::string noise = c.noise != nullptr ? c.noise : "";
        const std::string seed = c.seed != nullptr ? c.seed : "";
        KroInstrumentStruct instrument = {};
        std::string message;
        const bool ok = KROInstrumentFromOptions(c.noise != nullptr ? &noise : nullptr,
                                                 c.seed != nullptr ? &seed : nullptr, &instrument,
                                                 &message);
        ASSERT_EQ(ok, c.ok) << noise << " " << seed << ": " << message;
        if (ok) {
            EXPECT_EQ(instrument.sigma, c.sigma) << noise;
            EXPECT_EQ(instrument.floor, c.floor) << noise;
            EXPECT_EQ(instrument.seed, c.wantSeed) << seed;
        } else {
            EXPECT_EQ(message, c.message);
        }
    }
}

// The loop's figures of a table are kro verify's figures of the colours the
// panel shows through it (node form), bit for bit: one summary record.
TEST(KroRefineLoop, FiguresAreTheVerificationFigures) {
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS";
    }
    const KroVirtualPanelStruct panel = KROVirtualPanelInteracting();
    auto golden = std::make_unique<KroGoldenStruct>();
    auto measure = std::make_unique<KroMeasureStruct>();
    auto lut = std::make_unique<KroLutStruct>();
    auto shown = std::make_unique<KroNodeSetStruct>();
    KROIdealGoldenSet(golden.get());
    KROVirtualPanelMeasure(panel, measure.get());
    KROFillIdentityTable(lut.get());
    const KroGenerationParamStruct generation = {kKroDefaultTargetWhite.x, kKroDefaultTargetWhite.y,
                                                 1};
    ASSERT_EQ(KROGenerateCorrection(golden.get(), measure.get(), &generation, lut.get(), nullptr), 1);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        shown->node[i] = KROVirtualPanelXyy(panel, lut->node[i]);
    }
    KroVerifyFiguresStruct verify;
    ASSERT_TRUE(KROVerifyFiguresOf(golden.get(), KROVerifyNodePatches(shown->node), true,
                                   kKroLimitsRecommended, kKroLimitsNominal, &verify));
    const KroSummaryStruct loop = KROLoopFiguresOf(panel, golden.get(), lut.get());
    const KroSummaryStruct& want = verify.summary;
    EXPECT_EQ(loop.count, kKroNodeCount);
    EXPECT_EQ(loop.grayCount, kKroAxisNodes);
    EXPECT_EQ(loop.count, want.count);
    EXPECT_EQ(loop.grayCount, want.grayCount);
    EXPECT_EQ(loop.maxIndex, want.maxIndex);
    EXPECT_EQ(loop.maxNode, want.maxNode);
    EXPECT_TRUE(KROSameBits(loop.mean, want.mean));
    EXPECT_TRUE(KROSameBits(loop.p95, want.p95));
    EXPECT_TRUE(KROSameBits(loop.max, want.max));
    EXPECT_TRUE(KROSameBits(loop.grayMean, want.grayMean));
    EXPECT_TRUE(KROSameBits(loop.white, want.white));
    EXPECT_GT(loop.mean, 0.0);
}

// The loop reads everything through the instrument, in order: the 104
// patches (each at its shown codes), then every row of each pass's chart at
// the table's codes, each repeat a reading of its own.
TEST(KroRefineLoop, EveryReadingThroughTheInstrument) {
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS";
    }
    const KroVirtualPanelStruct panel = KROVirtualPanelLowGamma();
    const KroInstrumentStruct instrument = {0.003, 0.01, 21};
    const KroRefineParamStruct params = {kKroDefaultTargetWhite, false,
                                         kKroDefaultReadingDeviation};
    KroLoopResultStruct result;
    ASSERT_TRUE(KRORunRefineLoop(panel, 2, params, instrument, &result)) << result.message;
    const std::vector<int32_t> rows = KRORefineChartRowNodes();
    const int32_t chart = static_cast<int32_t>(rows.size());
    ASSERT_EQ(result.readings, (std::vector<int32_t>{kKroPatchCount, kKroPatchCount + chart,
                                                     kKroPatchCount + 2 * chart}));
    ASSERT_EQ(result.taken.size(), static_cast<size_t>(kKroPatchCount + 2 * chart));
    ASSERT_EQ(result.figures.size(), 3u);
    KroInstrumentReader reader(instrument);
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        const KroCodeStruct codes = KROPatchShownCodes(p);
        ASSERT_TRUE(KROSameCodes(result.taken[p].codes, codes)) << p;
        const KroTripleStruct want = KROXyzOfXyy(reader.ReadXyy(KROVirtualPanelXyy(panel, codes)));
        EXPECT_TRUE(KROSameBits(result.taken[p].xyz, want)) << p;
    }
    const size_t whiteRows =
        static_cast<size_t>(std::count(rows.begin(), rows.end(), kKroWhiteNode));
    std::vector<double> whiteY;
    for (size_t i = kKroPatchCount; i < result.taken.size(); ++i) {
        const KroLoopReadingStruct& taken = result.taken[i];
        const KroTripleStruct want = reader.ReadXyz(KROVirtualPanelXyz(panel, taken.codes));
        EXPECT_TRUE(KROSameBits(taken.xyz, want)) << i;
        if (rows[(i - kKroPatchCount) % rows.size()] == kKroWhiteNode) {
            whiteY.push_back(taken.xyz.c1);
        }
    }
    // Every white row of both passes a reading of its own, no two alike.
    ASSERT_EQ(whiteY.size(), 2 * whiteRows);
    std::sort(whiteY.begin(), whiteY.end());
    EXPECT_TRUE(std::adjacent_find(whiteY.begin(), whiteY.end()) == whiteY.end());
}

}  // namespace

namespace {

// A disturbed bench reads what the still bench reads, scaled where the
// disturbance says and nowhere else, through the same instrument draws:
// a warm-up from pass 1 scales every refinement chart and leaves the 104
// patches, the
// outlier lands on the first white repeat of the chart only, the drift
// rises along the 104 patches from 0 at the first to all of it at the last.
TEST(KroRefineLoop, DisturbedBenchScalesTheStillReadings) {
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS";
    }
    const KroVirtualPanelStruct panel = KROVirtualPanelExample();
    const KroRefineParamStruct params = {kKroDefaultTargetWhite, false, kKroDefaultReadingDeviation};
    const KroInstrumentStruct noisy = {0.001, 0.003, 5};
    KroLoopResultStruct still;
    ASSERT_TRUE(KRORunRefineLoopOn(panel, 1, params, noisy, {kKroBenchStill, false}, &still));
    KroLoopResultStruct warm;
    ASSERT_TRUE(KRORunRefineLoopOn(panel, 1, params, noisy, {{0.025, 1, 0.0, 0.0, 0.05}, false},
                                   &warm));
    ASSERT_EQ(warm.taken.size(), still.taken.size());
    const std::vector<KroRefineChartRowStruct> rows = KRORefineChartRows();
    int32_t outliers = 0;
    for (size_t i = 0; i < still.taken.size(); ++i) {
        const KroTripleStruct& a = still.taken[i].xyz;
        const KroTripleStruct& b = warm.taken[i].xyz;
        double factor = 1.0;
        if (i >= static_cast<size_t>(kKroPatchCount)) {
            const KroRefineChartRowStruct& row = rows[i - kKroPatchCount];
            const bool outlier = outliers == 0 && row.repeat && row.node == kKroWhiteNode;
            outliers += outlier ? 1 : 0;
            factor = outlier ? 1.025 * 1.05 : 1.025;
        }
        // The same draws: the reading of the scaled truth is the scaled
        // reading up to the dark offset, which the scale does not touch.
        EXPECT_NEAR(b.c1, a.c1 * factor, 0.02 + 1e-9 * a.c1) << i;
        EXPECT_NEAR(b.c1 / a.c1, factor, 0.02 / a.c1 + 1e-9) << i;
    }
    EXPECT_EQ(outliers, 1);
    KroLoopResultStruct drift;
    ASSERT_TRUE(KRORunRefineLoopOn(panel, 0, params, KroInstrumentStruct{0.0, 0.0, 1},
                                   {{0.0, 0, 0.0, 0.025, 0.0}, false}, &drift));
    KroLoopResultStruct exact;
    ASSERT_TRUE(KRORunRefineLoopOn(panel, 0, params, KroInstrumentStruct{0.0, 0.0, 1},
                                   {kKroBenchStill, false}, &exact));
    for (int32_t p : {0, 51, kKroPatchCount - 1}) {
        const double want = 1.0 + 0.025 * p / (kKroPatchCount - 1);
        EXPECT_NEAR(drift.taken[p].xyz.c1 / exact.taken[p].xyz.c1, want, 1e-12) << p;
    }
}

}  // namespace
