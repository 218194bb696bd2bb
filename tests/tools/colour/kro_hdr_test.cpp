// The HDR transfer functions: PQ and its inverse at published points, the
// BT.2390 roll-off's knee, end and monotony, HLG's OETF, its inverse, the
// system gamma and the EOTF with black.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "colour/kro_hdr.h"

namespace {

const double kNan = std::nan("");

}  // namespace

TEST(KroHdr, PqConstantsAreTheRationalsOfTheStandard) {
    EXPECT_EQ(kKroPqM1, 0.1593017578125);
    EXPECT_EQ(kKroPqM2, 78.84375);
    EXPECT_EQ(kKroPqC1, 0.8359375);
    EXPECT_EQ(kKroPqC2, 18.8515625);
    EXPECT_EQ(kKroPqC3, 18.6875);
    EXPECT_EQ(kKroPqC1, (kKroPqC3 - kKroPqC2) + 1.0);
}

// Published PQ points (BT.2100, BT.2408): luminance, its code to 6 digits
// and, where one is widely quoted, its 10-bit full-range code.
TEST(KroHdr, PqInverseAtPublishedPoints) {
    const struct {
        const char* name;
        double luminance;
        double code;
        int tenBit;
    } cases[] = {
        {"0.1 cd/m2", 0.1, 0.062337, 64},
        {"1 cd/m2", 1.0, 0.149946, 153},
        {"100 cd/m2 (SDR white)", 100.0, 0.508078, 520},
        {"203 cd/m2 (HDR reference white, 58 %)", 203.0, 0.580689, 594},
        {"1000 cd/m2", 1000.0, 0.751827, 769},
        {"4000 cd/m2", 4000.0, 0.902572, 923},
        {"10000 cd/m2 (code 1)", 10000.0, 1.0, 1023},
    };
    for (const auto& c : cases) {
        const double code = KROPqFromLuminance(c.luminance);
        EXPECT_NEAR(code, c.code, 5e-7) << c.name;
        EXPECT_EQ(static_cast<int>(std::lround(code * 1023.0)), c.tenBit) << c.name;
        // And back, to the rounding of the two power chains.
        EXPECT_NEAR(KROPqToLuminance(code), c.luminance, c.luminance * 1e-12) << c.name;
    }
    EXPECT_EQ(KROPqFromLuminance(10000.0), 1.0);
    EXPECT_EQ(KROPqToLuminance(1.0), 10000.0);
    EXPECT_EQ(KROPqToLuminance(0.0), 0.0);
    // Luminance 0 gives c1^m2, which the EOTF takes back to exactly 0.
    EXPECT_EQ(KROPqFromLuminance(0.0), std::pow(kKroPqC1, kKroPqM2));
    EXPECT_NEAR(KROPqFromLuminance(0.0), 7.309559e-7, 1e-12);
    EXPECT_EQ(KROPqToLuminance(KROPqFromLuminance(0.0)), 0.0);
}

// Published EOTF points: codes to cd/m².
TEST(KroHdr, PqEotfAtPublishedPoints) {
    const struct {
        double code;
        double luminance;
    } cases[] = {{0.25, 5.15418}, {0.5, 92.2457}, {0.75, 983.378}};
    for (const auto& c : cases) {
        EXPECT_NEAR(KROPqToLuminance(c.code), c.luminance, 5e-4) << c.code;
    }
}

TEST(KroHdr, PqRoundTripCodeToLuminanceToCode) {
    // Every 12-bit code from the code of luminance 0 up (below it every code
    // is luminance 0).
    for (int k = 1; k <= 4095; ++k) {
        const double code = k / 4095.0;
        const double back = KROPqFromLuminance(KROPqToLuminance(code));
        EXPECT_NEAR(back, code, 1e-12) << k;
    }
}

TEST(KroHdr, PqEdgesTakeTheNearerEndAndNanStaysNan) {
    EXPECT_EQ(KROPqToLuminance(-0.5), 0.0);
    EXPECT_EQ(KROPqToLuminance(2.0), 10000.0);
    EXPECT_EQ(KROPqFromLuminance(-3.0), KROPqFromLuminance(0.0));
    EXPECT_EQ(KROPqFromLuminance(1e9), 1.0);
    EXPECT_EQ(KROPqFromLuminance(INFINITY), 1.0);
    EXPECT_EQ(KROPqToLuminance(-INFINITY), 0.0);
    EXPECT_TRUE(std::isnan(KROPqToLuminance(kNan)));
    EXPECT_TRUE(std::isnan(KROPqFromLuminance(kNan)));
}

// ---------------------------------------------------------------------------
// BT.2390 EETF
// ---------------------------------------------------------------------------

TEST(KroHdr, EetfPrepareRefusesBadRanges) {
    const struct {
        const char* name;
        double sourceMin, sourceMax, targetMin, targetMax;
    } bad[] = {
        {"source peak at its black", 0.0, 0.0, 0.0, 500.0},
        {"source peak below its black", 5.0, 1.0, 0.0, 500.0},
        {"negative source black", -0.1, 1000.0, 0.0, 500.0},
        {"source above 10000", 0.0, 12000.0, 0.0, 500.0},
        {"target peak at its black", 0.0, 1000.0, 1.0, 1.0},
        {"negative target black", 0.0, 1000.0, -1.0, 500.0},
        {"NaN target peak", 0.0, 1000.0, 0.0, kNan},
        {"infinite target peak", 0.0, 1000.0, 0.0, INFINITY},
    };
    for (const auto& c : bad) {
        KroEetfStruct eetf = {1.0, 2.0, 3.0, 4.0, 5.0};
        EXPECT_FALSE(KROEetfPrepare(c.sourceMin, c.sourceMax, c.targetMin, c.targetMax, &eetf)) << c.name;
        EXPECT_EQ(eetf.sourceMinCode, 1.0) << c.name;  // untouched
    }
}

// Content mastered at 0..4000 cd/m² on displays of several peaks: below the
// knee each code keeps its bits (no black lift with a target black of 0), the
// knee is where the formula puts it, the source peak lands on the target
// peak, and the curve never falls.
TEST(KroHdr, EetfKneeEndAndMonotony) {
    const double targets[] = {100.0, 500.0, 1000.0, 2000.0};
    for (double peak : targets) {
        KroEetfStruct eetf;
        ASSERT_TRUE(KROEetfPrepare(0.0, 4000.0, 0.0, peak, &eetf)) << peak;
        const double lo = KROPqFromLuminance(0.0);
        const double hi = KROPqFromLuminance(4000.0);
        const double maxLum = (KROPqFromLuminance(peak) - lo) / (hi - lo);
        EXPECT_EQ(eetf.maxLum, maxLum) << peak;
        EXPECT_EQ(eetf.knee, (1.5 * maxLum) - 0.5) << peak;
        EXPECT_EQ(eetf.minLum, 0.0) << peak;
        const double kneeCode = (eetf.knee * (hi - lo)) + lo;
        // Identity below the knee (to the rounding of normalising and back).
        for (int k = 0; k <= 100; ++k) {
            const double code = lo + ((kneeCode - lo) * (k / 100.0)) * 0.999999;
            EXPECT_NEAR(KROEetfApply(eetf, code), code, 1e-15) << peak << " " << k;
        }
        // The end: source peak to target peak.
        EXPECT_NEAR(KROEetfApply(eetf, hi), KROPqFromLuminance(peak), 1e-15) << peak;
        EXPECT_NEAR(KROEetfLuminance(eetf, 4000.0), peak, peak * 1e-12) << peak;
        // Content above the source peak is the source peak.
        EXPECT_EQ(KROEetfApply(eetf, 1.0), KROEetfApply(eetf, hi)) << peak;
        // Monotone over every 12-bit code, and never above the target peak.
        double previous = -1.0;
        for (int k = 0; k <= 4095; ++k) {
            const double out = KROEetfApply(eetf, k / 4095.0);
            EXPECT_GE(out, previous) << peak << " " << k;
            EXPECT_LE(out, KROPqFromLuminance(peak) + 1e-15) << peak << " " << k;
            previous = out;
        }
    }
}

// One point on the spline computed by hand: at T = 1/2 the Hermite basis is
// 1/2, 1/8, 1/2, so E2 = KS / 2 + (1 - KS) / 8 + maxLum / 2.
TEST(KroHdr, EetfSplineMidpointByHand) {
    KroEetfStruct eetf;
    ASSERT_TRUE(KROEetfPrepare(0.0, 1000.0, 0.0, 400.0, &eetf));
    const double lo = KROPqFromLuminance(0.0);
    const double hi = KROPqFromLuminance(1000.0);
    const double maxLum = (KROPqFromLuminance(400.0) - lo) / (hi - lo);
    const double ks = (1.5 * maxLum) - 0.5;
    ASSERT_GT(ks, 0.0);
    const double e1 = ks + (0.5 * (1.0 - ks));
    const double e2 = ((ks / 2.0) + ((1.0 - ks) / 8.0)) + (maxLum / 2.0);
    EXPECT_NEAR(KROEetfApply(eetf, (e1 * (hi - lo)) + lo), (e2 * (hi - lo)) + lo, 1e-14);
}

// A display with a black above the content's lifts the low end by
// b (1 - E2)^4: content black shows the display black, and the source peak
// lands at maxLum + b (1 - maxLum)^4.
TEST(KroHdr, EetfBlackLift) {
    KroEetfStruct eetf;
    ASSERT_TRUE(KROEetfPrepare(0.005, 1000.0, 0.1, 500.0, &eetf));
    const double lo = KROPqFromLuminance(0.005);
    const double hi = KROPqFromLuminance(1000.0);
    const double b = (KROPqFromLuminance(0.1) - lo) / (hi - lo);
    EXPECT_EQ(eetf.minLum, b);
    EXPECT_NEAR(KROEetfLuminance(eetf, 0.005), 0.1, 1e-12);
    const double rest = 1.0 - eetf.maxLum;
    EXPECT_NEAR(KROEetfApply(eetf, hi), ((eetf.maxLum + (b * (rest * rest * rest * rest))) * (hi - lo)) + lo,
                1e-15);
    // The lift's excess at the peak: 0.024 cd/m², 0.005 % of it.
    EXPECT_NEAR(KROEetfLuminance(eetf, 1000.0), 500.0, 500.0 * 1e-4);
    double previous = -1.0;
    for (int k = 0; k <= 4095; ++k) {
        const double out = KROEetfApply(eetf, k / 4095.0);
        EXPECT_GE(out, previous) << k;
        previous = out;
    }
}

TEST(KroHdr, EetfRollsNothingOffForABrighterDisplay) {
    KroEetfStruct eetf;
    ASSERT_TRUE(KROEetfPrepare(0.0, 1000.0, 0.0, 4000.0, &eetf));
    EXPECT_GE(eetf.knee, 1.0);
    const double lo = KROPqFromLuminance(0.0);
    const double hi = KROPqFromLuminance(1000.0);
    // Codes below the source black (code 0 among them) are the source black.
    EXPECT_EQ(KROEetfApply(eetf, 0.0), lo);
    for (int k = 0; k <= 64; ++k) {
        const double code = lo + ((hi - lo) * (k / 64.0));
        EXPECT_NEAR(KROEetfApply(eetf, code), code, 1e-15) << k;
    }
    EXPECT_TRUE(std::isnan(KROEetfApply(eetf, kNan)));
}

// ---------------------------------------------------------------------------
// HLG
// ---------------------------------------------------------------------------

TEST(KroHdr, HlgConstants) {
    EXPECT_NEAR(kKroHlgB, 0.28466892, 1e-15);
    EXPECT_NEAR(KROHlgC(), 0.55991073, 5e-9);
}

TEST(KroHdr, HlgOetfAtPublishedPoints) {
    const struct {
        const char* name;
        double scene;
        double signal;
        double tolerance;
    } cases[] = {
        {"black", 0.0, 0.0, 0.0},
        {"the segments' joint", 1.0 / 12.0, 0.5, 0.0},
        {"1/48 on the square root", 1.0 / 48.0, 0.25, 1e-16},
        {"peak", 1.0, 1.0, 1e-8},
        // BT.2408's reference white: 75 % signal at scene light 0.26496.
        {"reference white", 0.2649626, 0.75, 1e-6},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(KROHlgOetf(c.scene), c.signal, c.tolerance) << c.name;
        EXPECT_NEAR(KROHlgOetfInverse(c.signal), c.scene, c.tolerance + 1e-6 * c.scene) << c.name;
    }
    // The two segments meet: just above 1/12 the log segment is 0.5 too.
    EXPECT_NEAR(KROHlgOetf((1.0 / 12.0) + 1e-12), 0.5, 1e-10);
    EXPECT_NEAR(KROHlgOetfInverse(0.5 + 1e-12), 1.0 / 12.0, 1e-11);
    for (int k = 0; k <= 4095; ++k) {
        const double signal = k / 4095.0;
        // To the constants' 8 digits at the top (the inverse of 1 is
        // 1 + 6e-9, taken back at 1).
        EXPECT_NEAR(KROHlgOetf(KROHlgOetfInverse(signal)), signal, k < 4095 ? 1e-14 : 1e-8) << k;
    }
    EXPECT_EQ(KROHlgOetf(-1.0), 0.0);
    EXPECT_NEAR(KROHlgOetf(5.0), 1.0, 1e-8);
    EXPECT_TRUE(std::isnan(KROHlgOetf(kNan)));
    EXPECT_TRUE(std::isnan(KROHlgOetfInverse(kNan)));
}

// BT.2390's table of system gammas by display peak.
TEST(KroHdr, HlgSystemGamma) {
    const struct {
        double peak;
        double gamma;
    } cases[] = {{400.0, 1.03}, {600.0, 1.11}, {800.0, 1.16}, {1000.0, 1.20}, {1500.0, 1.27}, {2000.0, 1.33}};
    for (const auto& c : cases) {
        EXPECT_NEAR(KROHlgSystemGamma(c.peak), c.gamma, 0.005) << c.peak;
    }
    EXPECT_EQ(KROHlgSystemGamma(1000.0), 1.2);
    EXPECT_EQ(KROHlgSystemGamma(0.0), 1.2);
    EXPECT_EQ(KROHlgSystemGamma(kNan), 1.2);
}

// The EOTF on the gray axis: Lw E^gamma of the lifted signal; the 75 %
// reference white of a 1000 cd/m² display shows 203 cd/m² (BT.2408), black
// shows the display black, the peak its peak; the RGB form agrees.
TEST(KroHdr, HlgEotfGray) {
    EXPECT_NEAR(KROHlgEotfGray(0.75, 1000.0, 0.0), 203.0, 0.2);
    const struct {
        double peak;
        double black;
    } displays[] = {{1000.0, 0.0}, {1000.0, 0.005}, {500.0, 0.05}, {2000.0, 0.1}, {250.0, 0.2}};
    for (const auto& d : displays) {
        const double gamma = KROHlgSystemGamma(d.peak);
        EXPECT_NEAR(KROHlgEotfGray(0.0, d.peak, d.black), d.black, 1e-12 * d.peak) << d.peak;
        EXPECT_NEAR(KROHlgEotfGray(1.0, d.peak, d.black), d.peak, 1e-6 * d.peak) << d.peak;
        double previous = -1.0;
        for (int k = 0; k <= 16; ++k) {
            const double signal = k / 16.0;
            const double gray = KROHlgEotfGray(signal, d.peak, d.black);
            // By hand: beta, the lifted signal, its scene light, Lw E^gamma.
            const double beta =
                d.black > 0.0 ? std::sqrt(3.0 * std::pow(d.black / d.peak, 1.0 / gamma)) : 0.0;
            const double lifted = ((1.0 - beta) * signal) + beta;
            EXPECT_NEAR(gray, d.peak * std::pow(KROHlgOetfInverse(lifted), gamma), 1e-12 * d.peak)
                << d.peak << " " << k;
            const KroTripleStruct rgb = KROHlgEotf({signal, signal, signal}, d.peak, d.black);
            EXPECT_NEAR(rgb.c0, gray, 1e-9 * d.peak) << d.peak << " " << k;
            EXPECT_NEAR(rgb.c1, gray, 1e-9 * d.peak) << d.peak << " " << k;
            EXPECT_NEAR(rgb.c2, gray, 1e-9 * d.peak) << d.peak << " " << k;
            EXPECT_GT(gray, previous) << d.peak << " " << k;
            previous = gray;
        }
    }
}

// The OOTF scales each component by Lw Ys^(gamma - 1): a colour keeps its
// component ratios; black, a negative luminance and gamma below 1 give no NaN.
TEST(KroHdr, HlgOotf) {
    const KroTripleStruct scene = {0.5, 0.2, 0.1};
    const double ys = ((0.2627 * 0.5) + (0.6780 * 0.2)) + (0.0593 * 0.1);
    const KroTripleStruct shown = KROHlgOotf(scene, 1000.0);
    const double gain = 1000.0 * std::pow(ys, 0.2);
    EXPECT_NEAR(shown.c0, gain * 0.5, 1e-12);
    EXPECT_NEAR(shown.c1, gain * 0.2, 1e-12);
    EXPECT_NEAR(shown.c2, gain * 0.1, 1e-12);
    const KroTripleStruct blacks[] = {{0.0, 0.0, 0.0}, {-0.1, 0.0, 0.0}};
    for (const KroTripleStruct& black : blacks) {
        for (double peak : {250.0, 1000.0}) {
            const KroTripleStruct out = KROHlgOotf(black, peak);
            EXPECT_EQ(out.c0, 0.0);
            EXPECT_EQ(out.c1, 0.0);
            EXPECT_EQ(out.c2, 0.0);
        }
    }
    // A red of 0 green and blue at a peak of gamma below 1 stays finite.
    const KroTripleStruct red = KROHlgEotf({1.0, 0.0, 0.0}, 250.0, 0.0);
    EXPECT_TRUE(std::isfinite(red.c0));
    EXPECT_EQ(red.c1, 0.0);
    EXPECT_TRUE(std::isnan(KROHlgOotf({kNan, 0.0, 0.0}, 1000.0).c1));
    EXPECT_TRUE(std::isnan(KROHlgEotfGray(kNan, 1000.0, 0.0)));
}

// ---------------------------------------------------------------------------
// A panel's HDR tone at the 17 gray nodes
// ---------------------------------------------------------------------------

namespace {

// The node codes of one axis: 256 k, and 4095 for the last.
double NodeSignal(int k) {
    return (k < 16 ? 256.0 * k : 4095.0) / 4095.0;
}

// The PQ EOTF and its inverse written out from the standard's rationals.
double PqEotf(double code) {
    const double p = std::pow(code, 4096.0 / (2523.0 * 128.0));
    const double num = std::max(p - 3424.0 / 4096.0, 0.0);
    return 10000.0 * std::pow(num / (2413.0 / 128.0 - (2392.0 / 128.0) * p), 16384.0 / 2610.0);
}
double PqCode(double cdm2) {
    const double y = std::pow(cdm2 / 10000.0, 2610.0 / 16384.0);
    return std::pow((3424.0 / 4096.0 + (2413.0 / 128.0) * y) / (1.0 + (2392.0 / 128.0) * y), 2523.0 / 32.0);
}

// BT.2390's four steps on a code, written out.
double Eetf(double code, double sourceMax, double targetMin, double targetMax) {
    const double lo = PqCode(0.0);
    const double hi = PqCode(sourceMax);
    const double e1 = std::min(std::max((code - lo) / (hi - lo), 0.0), 1.0);
    const double maxLum = (PqCode(targetMax) - lo) / (hi - lo);
    const double minLum = (PqCode(targetMin) - lo) / (hi - lo);
    const double ks = 1.5 * maxLum - 0.5;
    double e2 = e1;
    if (e1 >= ks) {
        const double t = (e1 - ks) / (1.0 - ks);
        e2 = (2 * t * t * t - 3 * t * t + 1) * ks + (t * t * t - 2 * t * t + t) * (1 - ks) +
             (-2 * t * t * t + 3 * t * t) * maxLum;
    }
    const double e3 = e2 + minLum * std::pow(1.0 - e2, 4.0);
    return e3 * (hi - lo) + lo;
}

// HLG's EOTF on the gray axis, written out.
double HlgGray(double signal, double peak, double black) {
    const double a = 0.17883277;
    const double b = 0.28466892;
    const double c = 0.55991073;
    const double gamma = 1.2 + 0.42 * std::log10(peak / 1000.0);
    const double beta = std::sqrt(3.0 * std::pow(black / peak, 1.0 / gamma));
    const double e = (1.0 - beta) * signal + beta;
    const double scene = e <= 0.5 ? e * e / 3.0 : (std::exp((e - c) / a) + b) / 12.0;
    return peak * std::pow(scene, gamma);
}

}  // namespace

TEST(KroHdr, ToneAtTheGrayNodes) {
    const struct {
        const char* name;
        KroHdrTransfer transfer;
        double peak;
        double black;
        bool rollOff;
        double masteringPeak;
    } tones[] = {
        {"PQ 500 cd/m2, clipped", KroHdrTransfer::kPq, 500.0, 0.05, false, 10000.0},
        {"PQ 500 cd/m2, rolled off from 10000", KroHdrTransfer::kPq, 500.0, 0.05, true, 10000.0},
        {"PQ 1000 cd/m2, rolled off from 4000", KroHdrTransfer::kPq, 1000.0, 0.0, true, 4000.0},
        {"HLG 1000 cd/m2", KroHdrTransfer::kHlg, 1000.0, 0.005, false, 0.0},
        {"HLG 500 cd/m2", KroHdrTransfer::kHlg, 500.0, 0.05, false, 0.0},
    };
    for (const auto& t : tones) {
        KroHdrToneStruct tone;
        ASSERT_TRUE(KROHdrTonePrepare(t.transfer, t.peak, t.black, t.rollOff, t.masteringPeak, &tone))
            << t.name;
        double previous = -1.0;
        for (int k = 0; k <= 16; ++k) {
            const double v = NodeSignal(k);
            double want = 0.0;
            if (t.transfer == KroHdrTransfer::kHlg) {
                want = HlgGray(v, t.peak, t.black);
            } else if (t.rollOff) {
                want = PqEotf(Eetf(v, t.masteringPeak, t.black, t.peak));
            } else {
                want = std::min(std::max(PqEotf(v), t.black), t.peak);
            }
            const double got = KROHdrLuminanceOf(tone, v);
            EXPECT_NEAR(got, want, 1e-9 * t.peak + 1e-7 * want) << t.name << " node " << k;
            const double relative = KROHdrRelativeOf(tone, v);
            EXPECT_GE(relative, previous) << t.name << " node " << k;
            previous = relative;
        }
        // The white is the peak: relative 1 exactly, absolute the peak to
        // HLG's 8-digit constants and the roll-off's black-lift excess (2.3
        // cd/m² from 10000 onto 0.05..500, as the hand formula has it too).
        EXPECT_EQ(KROHdrRelativeOf(tone, 1.0), 1.0) << t.name;
        EXPECT_NEAR(tone.white, t.peak, t.peak * 5e-3) << t.name;
        EXPECT_GE(tone.white, t.peak * (1.0 - 1e-8)) << t.name;
        // Black: the panel's black.
        EXPECT_NEAR(KROHdrLuminanceOf(tone, 0.0), t.black, 1e-9) << t.name;
    }
}

TEST(KroHdr, TonePrepareRefusesBadPanels) {
    const struct {
        const char* name;
        KroHdrTransfer transfer;
        double peak;
        double black;
        bool rollOff;
        double masteringPeak;
    } bad[] = {
        {"black at the peak", KroHdrTransfer::kPq, 500.0, 500.0, false, 10000.0},
        {"negative black", KroHdrTransfer::kHlg, 500.0, -1.0, false, 0.0},
        {"NaN peak", KroHdrTransfer::kHlg, kNan, 0.0, false, 0.0},
        {"PQ peak above 10000", KroHdrTransfer::kPq, 12000.0, 0.0, false, 10000.0},
        {"mastering peak 0", KroHdrTransfer::kPq, 500.0, 0.0, true, 0.0},
        {"mastering peak above 10000", KroHdrTransfer::kPq, 500.0, 0.0, true, 20000.0},
    };
    for (const auto& c : bad) {
        KroHdrToneStruct tone;
        tone.peak = 7.0;
        EXPECT_FALSE(KROHdrTonePrepare(c.transfer, c.peak, c.black, c.rollOff, c.masteringPeak, &tone))
            << c.name;
        EXPECT_EQ(tone.peak, 7.0) << c.name;
    }
}
