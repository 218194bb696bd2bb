// ICtCp and ΔE_ITP: grays on the I axis at their PQ code, the XYZ to
// BT.2020 matrix against the published one, a pair of colours worked by
// hand, symmetry and the edges.
#include <gtest/gtest.h>

#include <cmath>

#include "colour/kro_ictcp.h"

namespace {

const double kNan = std::nan("");

// BT.2020 RGB to XYZ (D65), as published to four digits (BT.2087) and as
// derived from the primaries and white to fifteen.
const double kNpm4[3][3] = {{0.6370, 0.1446, 0.1689}, {0.2627, 0.6780, 0.0593}, {0.0000, 0.0281, 1.0610}};
const double kNpm15[3][3] = {{0.636958048301291, 0.144616903586208, 0.168880975164172},
                             {0.262700212011267, 0.677998071518871, 0.059301716469862},
                             {0.0, 0.028072693049087, 1.060985057710791}};

KroTripleStruct Times(const double m[3][3], const KroTripleStruct& v) {
    return {m[0][0] * v.c0 + m[0][1] * v.c1 + m[0][2] * v.c2,
            m[1][0] * v.c0 + m[1][1] * v.c1 + m[1][2] * v.c2,
            m[2][0] * v.c0 + m[2][1] * v.c1 + m[2][2] * v.c2};
}

// The inverse PQ EOTF written out from the standard's rationals.
double Pq(double cdm2) {
    const double y = std::pow(cdm2 / 10000.0, 2610.0 / 16384.0);
    return std::pow((3424.0 / 4096.0 + (2413.0 / 128.0) * y) / (1.0 + (2392.0 / 128.0) * y), 2523.0 / 32.0);
}

// ICtCp of BT.2020 RGB (cd/m²) by the BT.2100 matrices as printed.
KroTripleStruct IctcpByHand(const KroTripleStruct& rgb) {
    const double l = Pq(0.412109375 * rgb.c0 + 0.523925781 * rgb.c1 + 0.063964844 * rgb.c2);
    const double m = Pq(0.166748047 * rgb.c0 + 0.720458984 * rgb.c1 + 0.112792969 * rgb.c2);
    const double s = Pq(0.024169922 * rgb.c0 + 0.075439453 * rgb.c1 + 0.900390625 * rgb.c2);
    return {0.5 * l + 0.5 * m, 1.613769531 * l - 3.323486328 * m + 1.709716797 * s,
            4.378173828 * l - 4.245605469 * m - 0.132568359 * s};
}

}  // namespace

TEST(KroIctcp, MatrixAgreesWithThePublishedOne) {
    const KroTripleStruct units[] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    for (int c = 0; c < 3; ++c) {
        const KroTripleStruct xyz = Times(kNpm15, units[c]);
        EXPECT_NEAR(xyz.c0, kNpm4[0][c], 5e-5) << c;
        EXPECT_NEAR(xyz.c1, kNpm4[1][c], 5e-5) << c;
        EXPECT_NEAR(xyz.c2, kNpm4[2][c], 5e-5) << c;
        const KroTripleStruct rgb = KRORgb2020OfXyz(xyz);
        EXPECT_NEAR(rgb.c0, units[c].c0, 1e-12) << c;
        EXPECT_NEAR(rgb.c1, units[c].c1, 1e-12) << c;
        EXPECT_NEAR(rgb.c2, units[c].c2, 1e-12) << c;
    }
}

// D65 grays: Ct = Cp = 0 and I = PQ(Y), at the published PQ points.
TEST(KroIctcp, GraysLieOnTheIAxis) {
    const struct {
        double luminance;
        double i;
    } cases[] = {{0.0, 7.309559e-7}, {1.0, 0.149946}, {100.0, 0.508078}, {1000.0, 0.751827}, {10000.0, 1.0}};
    for (const auto& c : cases) {
        const KroTripleStruct xyz = {(0.3127 / 0.3290) * c.luminance, c.luminance,
                                     ((1.0 - 0.3127 - 0.3290) / 0.3290) * c.luminance};
        const KroTripleStruct ictcp = KROIctcpOfXyz(xyz);
        EXPECT_NEAR(ictcp.c0, c.i, 5e-7) << c.luminance;
        EXPECT_NEAR(ictcp.c1, 0.0, 1e-12) << c.luminance;
        EXPECT_NEAR(ictcp.c2, 0.0, 1e-12) << c.luminance;
    }
    // Two grays differ by 720 times their PQ codes' difference.
    const KroTripleStruct gray100 = {95.04559270516717, 100.0, 108.90577507598785};
    const KroTripleStruct gray1000 = {950.4559270516717, 1000.0, 1089.0577507598785};
    EXPECT_NEAR(KRODeltaItpOfXyz(gray100, gray1000), 720.0 * (0.751827096 - 0.508078422), 1e-5);
}

// A pair worked by hand: two BT.2020 colours (cd/m²) taken to XYZ by the
// fifteen-digit matrix, their ICtCp by the BT.2100 matrices as printed
// (nine decimals of n / 4096) and ΔE_ITP = 720 sqrt(ΔI² + (ΔCt / 2)² + ΔCp²).
TEST(KroIctcp, APairByHand) {
    const struct {
        const char* name;
        KroTripleStruct rgbA;
        KroTripleStruct rgbB;
    } cases[] = {
        {"dim red pair", {50.0, 20.0, 5.0}, {45.0, 22.0, 6.0}},
        {"bright cyan pair", {100.0, 600.0, 700.0}, {120.0, 590.0, 690.0}},
        {"blue against gray", {10.0, 10.0, 80.0}, {20.0, 20.0, 20.0}},
    };
    for (const auto& c : cases) {
        const KroTripleStruct a = IctcpByHand(c.rgbA);
        const KroTripleStruct b = IctcpByHand(c.rgbB);
        const double di = a.c0 - b.c0;
        const double dt = 0.5 * (a.c1 - b.c1);
        const double dp = a.c2 - b.c2;
        const double want = 720.0 * std::sqrt(di * di + dt * dt + dp * dp);
        const KroTripleStruct xyzA = Times(kNpm15, c.rgbA);
        const KroTripleStruct xyzB = Times(kNpm15, c.rgbB);
        const KroTripleStruct gotA = KROIctcpOfXyz(xyzA);
        EXPECT_NEAR(gotA.c0, a.c0, 1e-8) << c.name;
        EXPECT_NEAR(gotA.c1, a.c1, 1e-8) << c.name;
        EXPECT_NEAR(gotA.c2, a.c2, 1e-8) << c.name;
        const double got = KRODeltaItpOfXyz(xyzA, xyzB);
        EXPECT_NEAR(got, want, 1e-5 * want) << c.name;
        EXPECT_GT(got, 1.0) << c.name;
        // Symmetric, bit for bit; 0 against itself.
        EXPECT_EQ(KRODeltaItpOfXyz(xyzB, xyzA), got) << c.name;
        EXPECT_EQ(KRODeltaItpOfXyz(xyzA, xyzA), 0.0) << c.name;
    }
}

TEST(KroIctcp, Edges) {
    // A NaN component gives NaN, never a number.
    EXPECT_TRUE(std::isnan(KROIctcpOfXyz({kNan, 1.0, 1.0}).c0));
    EXPECT_TRUE(std::isnan(KRODeltaItpOfXyz({1.0, kNan, 1.0}, {1.0, 1.0, 1.0})));
    // Black and an out-of-range negative colour stay finite.
    const KroTripleStruct black = KROIctcpOfXyz({0.0, 0.0, 0.0});
    EXPECT_TRUE(std::isfinite(black.c0) && std::isfinite(black.c1) && std::isfinite(black.c2));
    const KroTripleStruct negative = KROIctcpOfXyz({-5.0, -1.0, -3.0});
    EXPECT_TRUE(std::isfinite(negative.c0) && std::isfinite(negative.c1) && std::isfinite(negative.c2));
    // Above 10000 cd/m² the PQ code stops at 1.
    const KroTripleStruct bright = KROIctcpOfXyz({95045.6, 100000.0, 108905.8});
    EXPECT_NEAR(bright.c0, 1.0, 1e-12);
}
