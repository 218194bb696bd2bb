// Correlated colour temperature and Duv: the standard illuminants, points
// of the Planckian locus, agreement with LittleCMS's temperature, the span's
// edges, and the gray step's distance from its target white.
#include <gtest/gtest.h>

#include <cmath>

#include "colour/kro_cct.h"
#include "colour/kro_lcms.h"

namespace {

const double kNan = std::nan("");

}  // namespace

// Temperatures and Duv against a direct search on the Planckian locus:
// Planck's law (c2 = 1.4388e-2 m K) weighted by the CIE 1931 2° observer
// at 5 nm, every half mired from 40 to 700, each point's nearest point on
// that polyline in CIE 1960 uv. The illuminants' published temperatures
// agree (D65 6504 K, A 2856 K; D50's chromaticity is 5001 K, its nominal
// 5003 K being that of the daylight formula); the blackbody chromaticities
// are given to four digits (about 1e-4 in uv).
TEST(KroCct, AgainstTheLocus) {
    const struct {
        const char* name;
        KroXyStruct xy;
        double cct;
        double duv;
    } cases[] = {
        {"D65", {0.3127, 0.3290}, 6504.86, 0.0032074},
        {"D50", {0.3457, 0.3585}, 5000.68, 0.0031942},
        {"D75", {0.2990, 0.3149}, 7507.44, 0.0031658},
        {"A", {0.44757, 0.40745}, 2855.54, 0.0000065},
        {"blackbody 2000 K", {0.5267, 0.4133}, 1999.63, 0.0000042},
        {"blackbody 3000 K", {0.4369, 0.4041}, 3000.67, 0.0000166},
        {"blackbody 5000 K", {0.3451, 0.3516}, 5000.18, -0.0000027},
        {"blackbody 10000 K", {0.2807, 0.2884}, 9986.64, 0.0000173},
        {"3100 K, magenta", {0.4200, 0.3812}, 3111.43, -0.0069851},
        {"2840 K, green", {0.4500, 0.4100}, 2838.70, 0.0007166},
        {"7350 K, green", {0.3000, 0.3200}, 7353.02, 0.0052420},
        {"11500 K, magenta", {0.2800, 0.2700}, 11477.20, -0.0095877},
    };
    for (const auto& c : cases) {
        const KroCctStruct got = KROCctOf(c.xy);
        EXPECT_TRUE(got.valid) << c.name;
        EXPECT_NEAR(got.cct, c.cct, c.cct * 3e-4) << c.name;
        EXPECT_NEAR(got.duv, c.duv, 1e-5) << c.name;
    }
}

// LittleCMS takes the temperature by the same method: over whites from
// 2000 K to 20000 K, off the locus too, the two agree within a kelvin, but
// between the 300 and 350 mired lines (2857 to 3333 K): LittleCMS's copy of
// the table has u = 0.24702 on the 325 mired line where Robertson's has
// 0.24792 (its neighbours' steps and the locus above say 0.2479), which
// moves its temperatures there by up to 25 K.
TEST(KroCct, AgreesWithLittleCmsAwayFromItsTableSlip) {
    if (!KROColourAvailable()) {
        GTEST_SKIP() << "built without LittleCMS";
    }
    int compared = 0;
    int apart = 0;
    for (double x = 0.26; x <= 0.50; x += 0.01) {
        for (double dy = -0.02; dy <= 0.02; dy += 0.005) {
            // Around the locus: y of the blackbody near this x, roughly.
            const double y = (((-3.0 * x) + 2.87) * x - 0.275) + dy;
            const KroCctStruct got = KROCctOf({x, y});
            const double lcms = KROColourTemperature({x, y});
            if (!got.valid || !std::isfinite(lcms) || lcms > 20000.0) {
                continue;
            }
            if (got.cct > 2850.0 && got.cct < 3340.0) {
                apart += std::fabs(got.cct - lcms) > 1.0 ? 1 : 0;
                continue;
            }
            EXPECT_NEAR(got.cct, lcms, 1.0) << x << " " << y;
            ++compared;
        }
    }
    EXPECT_GT(compared, 150);
    EXPECT_GT(apart, 0);
    // The locus point at 325 mired (3077 K) is 3077 K here, 3056 K there.
    const KroXyStruct onLocus = {0.43155, 0.40215};
    EXPECT_NEAR(KROCctOf(onLocus).cct, 1e6 / 325.0, 1.0);
    EXPECT_GT(std::fabs(KROColourTemperature(onLocus) - (1e6 / 325.0)), 15.0);
}

// Outside the method's span: no temperature, and no NaN.
TEST(KroCct, OutsideTheSpan) {
    const struct {
        const char* name;
        KroXyStruct xy;
    } cases[] = {
        {"deep red, below 1667 K", {0.65, 0.33}},
        {"NaN", {kNan, 0.33}},
        {"infinite", {0.3, INFINITY}},
        {"no uv (-2x + 12y + 3 = 0)", {1.5, 0.0}},
    };
    for (const auto& c : cases) {
        const KroCctStruct got = KROCctOf(c.xy);
        EXPECT_FALSE(got.valid) << c.name;
        EXPECT_EQ(got.cct, 0.0) << c.name;
        EXPECT_EQ(got.duv, 0.0) << c.name;
    }
}

// A gray step's distance from the target white in u′v′, by hand: D65 is
// u′v′ (0.197830, 0.468320); the step (0.3000, 0.3200) is (0.192308,
// 0.461538).
TEST(KroCct, GrayStep) {
    const KroXyStruct d65 = {0.3127, 0.3290};
    const KroGrayStepStruct same = KROGrayStepOf(d65, d65);
    EXPECT_EQ(same.deltaUvFromWhite, 0.0);
    EXPECT_NEAR(same.temperature.cct, 6504.0, 1.5);
    const KroXyStruct step = {0.3000, 0.3200};
    const double du = (4.0 * 0.3000) / (-0.6 + 3.84 + 3.0) - (4.0 * 0.3127) / (-0.6254 + 3.948 + 3.0);
    const double dv = (9.0 * 0.3200) / (-0.6 + 3.84 + 3.0) - (9.0 * 0.3290) / (-0.6254 + 3.948 + 3.0);
    const KroGrayStepStruct got = KROGrayStepOf(step, d65);
    EXPECT_NEAR(got.deltaUvFromWhite, std::sqrt(du * du + dv * dv), 1e-15);
    EXPECT_NEAR(got.deltaUvFromWhite, 0.0087456, 1e-7);
    EXPECT_TRUE(got.temperature.valid);
    EXPECT_GT(got.temperature.cct, 6504.0);
}
