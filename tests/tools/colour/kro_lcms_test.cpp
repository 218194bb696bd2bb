// CIEDE2000 split into its weighted lightness, chroma and hue terms: the
// published test pairs (Sharma, Wu and Dalal, 2005) to their four decimals,
// the terms adding up to the total, and the total beside LittleCMS's.
#include <gtest/gtest.h>

#include <cmath>

#include "colour/kro_lcms.h"

#if defined(KRO_HAVE_LCMS2)
#include <lcms2.h>
#endif

namespace {

struct Pair {
    KroTripleStruct lab1;
    KroTripleStruct lab2;
    double delta;
};

// The 34 published pairs and their CIEDE2000.
const Pair kPairs[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

TEST(KroDeltaE2000Parts, PublishedPairs) {
    for (size_t k = 0; k < sizeof kPairs / sizeof kPairs[0]; ++k) {
        const Pair& p = kPairs[k];
        const KroDeltaE2000PartsStruct parts = KRODeltaE2000Parts(p.lab1, p.lab2);
        EXPECT_NEAR(parts.total, p.delta, 0.00005) << "pair " << k + 1;
        // Symmetric in its total; the signed terms change sign.
        const KroDeltaE2000PartsStruct back = KRODeltaE2000Parts(p.lab2, p.lab1);
        EXPECT_NEAR(back.total, parts.total, 1e-12) << "pair " << k + 1;
        EXPECT_NEAR(back.dL, -parts.dL, 1e-12) << "pair " << k + 1;
        EXPECT_NEAR(back.dC, -parts.dC, 1e-12) << "pair " << k + 1;
#if defined(KRO_HAVE_LCMS2)
        cmsCIELab a = {p.lab1.c0, p.lab1.c1, p.lab1.c2};
        cmsCIELab b = {p.lab2.c0, p.lab2.c1, p.lab2.c2};
        EXPECT_NEAR(cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0), parts.total, 1e-4) << "pair " << k + 1;
        EXPECT_EQ(KRODeltaE2000OfLab(&p.lab1, &p.lab2), cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0))
            << "pair " << k + 1;
#endif
    }
}

TEST(KroDeltaE2000Parts, TermsOfKnownDifferences) {
    // A lightness difference alone: dL is it over SL, the others 0.
    const KroDeltaE2000PartsStruct l = KRODeltaE2000Parts({50, 0, 0}, {52, 0, 0});
    const double sl = 1.0 + 0.015 * 1.0 / std::sqrt(21.0);  // L mean 51
    EXPECT_NEAR(l.dL, 2.0 / sl, 1e-12);
    EXPECT_EQ(l.dC, 0.0);
    EXPECT_EQ(l.dH, 0.0);
    EXPECT_NEAR(l.total, 2.0 / sl, 1e-12);
    // A hue rotation at equal a′ (a = 0, so a′ = 0) has no chroma term; a
    // chroma step at one hue no hue term.
    const KroDeltaE2000PartsStruct h = KRODeltaE2000Parts({50, 0, 10}, {50, 0, -10});
    EXPECT_NEAR(h.dC, 0.0, 1e-12);
    EXPECT_NE(h.dH, 0.0);
    const KroDeltaE2000PartsStruct c = KRODeltaE2000Parts({50, 10, 10}, {50, 12, 12});
    EXPECT_NEAR(c.dH, 0.0, 1e-12);
    EXPECT_GT(c.dC, 0.0);
    // The terms give the total.
    const KroDeltaE2000PartsStruct m = KRODeltaE2000Parts({40, 20, -30}, {43, 15, -25});
    EXPECT_NEAR(m.total * m.total,
                m.dL * m.dL + m.dC * m.dC + m.dH * m.dH + m.rt * m.dC * m.dH, 1e-12);
}

#if defined(KRO_HAVE_LCMS2)
// The CIELAB pair's difference is the one of the XYZ colours, bit for bit,
// and CIELAB goes back to the XYZ it came from.
TEST(KroLab, DifferenceOfLabIsOfXyzAndLabGoesBack) {
    const KroTripleStruct white = {95.047, 100.0, 108.883};
    const KroTripleStruct colours[][2] = {
        {{41.24, 21.26, 1.93}, {35.76, 71.52, 11.92}},
        {{20.0, 21.0, 22.0}, {20.5, 21.0, 22.0}},
        {{0.5, 0.4, 0.3}, {95.047, 100.0, 108.883}},
    };
    for (const auto& pair : colours) {
        const KroTripleStruct a = KROLabOf(&white, &pair[0]);
        const KroTripleStruct b = KROLabOf(&white, &pair[1]);
        EXPECT_EQ(KRODeltaE2000OfLab(&a, &b), KRODeltaE2000(&white, &pair[0], &pair[1]));
        const KroTripleStruct back = KROXyzOfLab(&white, &a);
        EXPECT_NEAR(back.c0, pair[0].c0, 1e-12 * pair[0].c0);
        EXPECT_NEAR(back.c1, pair[0].c1, 1e-12 * pair[0].c1);
        EXPECT_NEAR(back.c2, pair[0].c2, 1e-12 * pair[0].c2);
    }
}
#endif

}  // namespace
