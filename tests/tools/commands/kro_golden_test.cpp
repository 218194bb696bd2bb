// Golden sets of standard displays and of ICC profiles (kro golden),
// through the tool itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#if defined(KRO_HAVE_LCMS2)
#include <lcms2.h>
#endif

#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

#if defined(KRO_TOOL_COMMAND)

namespace {

// The tests call the base class's Kro(), compare the exit status it returns with 0, 1 or 2, and
// pass string pointers only where the tool's output or error text is checked too.
class KroGolden : public KroToolTest {
protected:
    KroGolden() : KroToolTest("kro_golden") {}
};

// The bundled golden set is the default ideal display, value for value.
TEST_F(KroGolden, DefaultsGiveTheBundledGoldenSet) {
    std::string out;
    ASSERT_EQ(Kro("golden --out " + File("g.csv"), &out), 0);
    EXPECT_EQ(out, "golden set written to " + File("g.csv") + ": white (0.2990, 0.3150), Y 1.0000\n");
    // The comparison is of whole file texts, so a change in how numbers are printed fails here as
    // surely as a change in the values.
    EXPECT_EQ(KROTestReadFile(File("g.csv")),
              KROTestReadFile(std::string(KRO_TEST_DATA_DIR) + "/../../examples/goldendata.csv"));
}

// Each display: white at its chromaticity with Y = 1, black at the white's
// chromaticity, a primary alone at its chromaticity, and the transfer curve
// on the gray axis.
TEST_F(KroGolden, StandardDisplays) {
    struct Case {
        const char* options;
        KroXyStruct white;
        KroXyStruct red;
        double grayY;  // Y at gray node 8 (code 2048)
    };
    // Node 8 of 17 sits at code 8 * 256 = 2048 and full scale is 4095, so the signal is about
    // 0.50012, not exactly one half.
    const double v = 2048.0 / 4095.0;
    // Only the power piece of the sRGB curve is needed, since this signal lies far above the
    // linear piece's end at 0.04045.
    const double srgbCurve = std::pow((v + 0.055) / 1.055, 2.4);
    // An option left out falls back to its default: the first row expects white (0.299, 0.315),
    // red (0.64, 0.33) and gamma 2.2, and the rows without --white expect that same white.
    const std::vector<Case> cases = {
        {"", {0.299, 0.315}, {0.64, 0.33}, std::pow(v, 2.2)},
        {"--primaries bt709 --transfer srgb --white d65", {0.3127, 0.3290}, {0.64, 0.33}, srgbCurve},
        {"--primaries p3 --transfer gamma:2.6 --white 0.314,0.351", {0.314, 0.351}, {0.680, 0.320},
         std::pow(v, 2.6)},
        {"--primaries bt2020 --transfer bt1886 --white d65", {0.3127, 0.3290}, {0.708, 0.292},
         std::pow(v, 2.4)},
        {"--primaries 0.69,0.3,0.2,0.7,0.14,0.05 --transfer 2.4", {0.299, 0.315}, {0.69, 0.3},
         std::pow(v, 2.4)},
        // A red on the edge x + y = 1, as P3's, given as numbers.
        {"--primaries 0.680,0.320,0.265,0.690,0.150,0.060", {0.299, 0.315}, {0.680, 0.320},
         std::pow(v, 2.2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(Kro(std::string("golden ") + c.options + " --out " + File("g.csv")), 0);
        const std::vector<KroTripleStruct> g = KROTestReadXyyFile(File("g.csv"));
        // The set holds 17 * 17 * 17 = 4913 nodes, so index 0 is black and index 4912, node (16,
        // 16, 16), is white.
        ASSERT_EQ(g.size(), 4913u);
        EXPECT_NEAR(g[4912].c0, c.white.x, 1e-12);
        EXPECT_NEAR(g[4912].c1, c.white.y, 1e-12);
        EXPECT_NEAR(g[4912].c2, 1.0, 1e-12);
        // Black has no light to derive a chromaticity from (x and y would be 0 / 0), so the file
        // has to carry the white's. It is compared exactly, where computed nodes get a tolerance.
        EXPECT_EQ(g[0].c0, c.white.x);
        EXPECT_EQ(g[0].c1, c.white.y);
        EXPECT_EQ(g[0].c2, 0.0);
        // Red at full drive with green and blue at 0. Only its chromaticity is checked, as its Y
        // depends on all three primaries and the white.
        const KroTripleStruct& red = g[KRONodeIndex(16, 0, 0)];
        EXPECT_NEAR(red.c0, c.red.x, 1e-12);
        EXPECT_NEAR(red.c1, c.red.y, 1e-12);
        const KroTripleStruct& gray = g[KRONodeIndex(8, 8, 8)];
        EXPECT_NEAR(gray.c2, c.grayY, 1e-12);
        EXPECT_NEAR(gray.c0, c.white.x, 1e-12);
    }
    // The named display and its numbers write the same file.
    ASSERT_EQ(Kro("golden --primaries p3 --out " + File("named.csv")), 0);
    ASSERT_EQ(Kro("golden --primaries 0.680,0.320,0.265,0.690,0.150,0.060 --out " +
                  File("numbers.csv")),
              0);
    EXPECT_EQ(KROTestReadFile(File("named.csv")), KROTestReadFile(File("numbers.csv")));
}

// The tone response of every transfer on the gray axis (all 17 gray
// nodes, Y against white 1) against its formula written out here: sRGB's
// pieces, the gammas, ITU-R BT.1886 in the Recommendation's own form
// L = a max(V + b, 0)^2.4 over Lw, and CIE L*'s inverse. BT.1886 with a
// black keeps black at Lb / Lw, at the white's chromaticity; with Lb = 0 it
// writes the very file of gamma 2.4.
TEST_F(KroGolden, EveryTransferAgainstItsFormula) {
    // Builds the curve for one black and white level. At v = 1, a * (1 + b)^2.4 comes back to Lw,
    // so Y is 1; at v = 0, a * b^2.4 is Lb, so Y is Lb / Lw. The inner lambda captures lb and lw
    // by value because it outlives this call.
    auto bt1886 = [](double lb, double lw) {
        return [lb, lw](double v) {
            const double root = std::pow(lw, 1.0 / 2.4) - std::pow(lb, 1.0 / 2.4);
            const double a = std::pow(root, 2.4);
            const double b = std::pow(lb, 1.0 / 2.4) / root;
            return a * std::pow(std::max(v + b, 0.0), 2.4) / lw;
        };
    };
    struct Case {
        const char* options;
        // Takes a signal of 0..1 and gives Y relative to white, so each curve must return 1 at 1.
        std::function<double(double)> curve;
    };
    const std::vector<Case> cases = {
        {"--transfer srgb",
         [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }},
        {"--transfer 2.2", [](double v) { return std::pow(v, 2.2); }},
        {"--transfer 2.4", [](double v) { return std::pow(v, 2.4); }},
        {"--transfer gamma:1.8", [](double v) { return std::pow(v, 1.8); }},
        {"--transfer bt1886", bt1886(0.0, 100.0)},
        {"--transfer bt1886 --black-luminance 0.05 --white-luminance 120", bt1886(0.05, 120.0)},
        {"--transfer bt1886 --black-luminance 2 --white-luminance 400", bt1886(2.0, 400.0)},
        {"--transfer lstar",
         [](double v) {
             // The signal is taken as L* / 100. The pieces meet at L* = 8, where ((8 + 16) /
             // 116)^3 and 8 * 27 / 24389 are both 216 / 24389, about 0.008856.
             const double l = 100.0 * v;
             return l > 8.0 ? std::pow((l + 16.0) / 116.0, 3.0) : l * 27.0 / 24389.0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(Kro(std::string("golden ") + c.options + " --out " + File("g.csv")), 0);
        const std::vector<KroTripleStruct> g = KROTestReadXyyFile(File("g.csv"));
        ASSERT_EQ(g.size(), 4913u);
        for (int32_t k = 0; k < 17; ++k) {
            // Nodes are 256 codes apart, but the last would land on 4096, past the 12-bit range,
            // so it is held at 4095. The last step is therefore 255 codes, and k / 16 would be the
            // wrong signal.
            const double v = (k == 16 ? 4095.0 : 256.0 * k) / 4095.0;
            const KroTripleStruct& gray = g[static_cast<size_t>(KRONodeIndex(k, k, k))];
            // The tolerance grows with the expected value and keeps a floor of 1e-12, so that
            // black, where most curves give 0, can still be compared.
            EXPECT_NEAR(gray.c2, c.curve(v), 1e-12 + 1e-12 * c.curve(v)) << "gray node " << k;
            EXPECT_NEAR(gray.c0, 0.299, 1e-12) << "gray node " << k;
        }
    }
    // The black kept: Lb / Lw of white.
    std::string out;
    ASSERT_EQ(Kro("golden --transfer bt1886 --black-luminance 0.05 --white-luminance 120 --out " +
                      File("b.csv"),
                  &out),
              0);
    // 0.05 / 120 is 0.00041667, printed to six decimals. The black part of the line is expected
    // only here; the default set's line ends after the white's Y.
    EXPECT_EQ(out, "golden set written to " + File("b.csv") +
                       ": white (0.2990, 0.3150), Y 1.0000; black Y 0.000417 of white\n");
    const std::vector<KroTripleStruct> b = KROTestReadXyyFile(File("b.csv"));
    EXPECT_NEAR(b[0].c2, 0.05 / 120.0, 1e-15);
    EXPECT_NEAR(b[0].c0, 0.299, 1e-12);
    EXPECT_NEAR(b[0].c1, 0.315, 1e-12);
    // A black of 0 is gamma 2.4 to the byte.
    ASSERT_EQ(Kro("golden --transfer bt1886 --black-luminance 0 --white-luminance 100 --out " +
                  File("z.csv")),
              0);
    ASSERT_EQ(Kro("golden --transfer 2.4 --out " + File("t.csv")), 0);
    // With Lb = 0, b is 0 and a is Lw, so the formula reduces to v^2.4. Equal bytes ask for more
    // than the tolerance above: a last-digit rounding difference from raising Lw to 1 / 2.4 and
    // back would already show.
    EXPECT_EQ(KROTestReadFile(File("z.csv")), KROTestReadFile(File("t.csv")));
}

// The HDR golden sets on the gray axis (all 17 gray nodes, Y relative to
// the white shown) against the formulas written out here: the PQ EOTF of
// SMPTE ST 2084, the ITU-R BT.2390 EETF (normalised codes, the knee
// KS = 1.5 maxLum - 0.5, the Hermite spline, the black lift) or the clip,
// and BT.2100 HLG (the black-lifted signal's inverse OETF to the power of
// the system gamma). White is the white shown, node (4095, 4095, 4095)
// Y 1, its absolute level and the levels in the file beside the set; a
// round trip code -> cd/m2 -> code of the unclipped gray nodes of the
// clipped PQ set gives each node's code back.
TEST_F(KroGolden, HdrSetsAgainstTheirFormulas) {
    // The constants satisfy c1 = c3 - c2 + 1, which makes a signal of 1 come out at exactly 10000
    // cd/m2: (1 - c1) / (c2 - c3) is 1.
    const double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
    const double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
    auto pq = [=](double e) {
        const double p = std::pow(e, 1.0 / m2);
        // At signal 0, p is 0 and p - c1 is negative; the clamp turns that into 0 cd/m2 instead of
        // a fractional power of a negative number.
        return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
    };
    // The inverse at 0 cd/m2 is c1^m2, about 7e-7 and not 0, which is why the tone mapping below
    // subtracts pqInverse(0) as its black end.
    auto pqInverse = [=](double l) {
        const double y = std::pow(l / 10000.0, m1);
        return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
    };
    // Tone mapping works on PQ codes rescaled so that 0 cd/m2 is 0 and the mastering peak is 1.
    // For a 500 cd/m2 panel and a 10000 master, maxLum is about 0.677, so the knee lies near 0.515
    // and codes below it pass unchanged before the black lift.
    auto eetf = [=](double lb, double lp, double master) {
        return [=](double e) {
            const double s0 = pqInverse(0.0), s1 = pqInverse(master);
            const double maxLum = (pqInverse(lp) - s0) / (s1 - s0);
            const double minLum = (pqInverse(lb) - s0) / (s1 - s0);
            const double ks = 1.5 * maxLum - 0.5;
            // Codes above the mastering peak are held at 1. With a 4000 cd/m2 master that peak is
            // at about 0.903, so gray nodes 15 (3840 / 4095, about 0.938) and 16 both show the
            // panel's peak.
            const double e1 = std::min(std::max((e - s0) / (s1 - s0), 0.0), 1.0);
            double e2 = e1;
            if (e1 >= ks) {
                // The spline starts at the knee with value ks and slope 1, so it joins the
                // straight part smoothly, and ends at maxLum with slope 0. Dividing by 1 - ks
                // needs maxLum below 1, that is, a panel peak below the mastering peak.
                const double t = (e1 - ks) / (1.0 - ks);
                e2 = (2 * t * t * t - 3 * t * t + 1) * ks + (t * t * t - 2 * t * t + t) * (1 - ks) +
                     (-2 * t * t * t + 3 * t * t) * maxLum;
            }
            // The lift adds all of minLum at black and fades with the fourth power, but is not
            // quite 0 at the top unless the black is 0. White can thus end slightly above the
            // panel's peak.
            const double e3 = e2 + minLum * std::pow(1.0 - e2, 4.0);
            return pq(e3 * (s1 - s0) + s0);
        };
    };
    auto clipped = [=](double lb, double lp) {
        return [=](double e) { return std::min(std::max(pq(e), lb), lp); };
    };
    auto hlg = [](double lb, double lw) {
        return [=](double e) {
            // b and c are derived from a so that the two pieces of the inverse OETF meet: at 0.5
            // the square gives 0.25 / 3 and the exponential (4a + 1 - 4a) / 12, both 1 / 12.
            const double a = 0.17883277, b = 1.0 - 4.0 * a, c = 0.5 - a * std::log(4.0 * a);
            // The system gamma is 1.2 at 1000 cd/m2 and about 1.074 at 500, so the peak changes
            // the shape of the curve and not just its scale.
            const double gamma = 1.2 + 0.42 * std::log10(lw / 1000.0);
            // beta is chosen so that signal 0 shows the black: the lifted signal is then beta,
            // beta^2 / 3 is (lb / lw)^(1 / gamma), and the power of gamma gives lb / lw back. With
            // lb = 0 there is no lift.
            const double beta = std::sqrt(3.0 * std::pow(lb / lw, 1.0 / gamma));
            const double lifted = (1.0 - beta) * e + beta;
            const double scene =
                lifted <= 0.5 ? lifted * lifted / 3.0 : (std::exp((lifted - c) / a) + b) / 12.0;
            return lw * std::pow(scene, gamma);
        };
    };
    struct Case {
        const char* options;
        std::function<double(double)> shown;  // cd/m2 at a signal
        const char* levels;                   // the levels file but its hash line
    };
    // Each levels text stops right after "white-luminance ", so the number behind it can be parsed
    // and compared with a tolerance. HLG texts have no roll-off or mastering lines. No row gives
    // --white, yet D65 is expected below: an HDR set's default white differs from the other
    // transfers' (0.299, 0.315).
    const std::vector<Case> cases = {
        {"--transfer pq --peak-luminance 500 --black-luminance 0.05", eetf(0.05, 500, 10000),
         "kro golden levels 1\ntransfer pq\npeak-luminance 500\nblack-luminance "
         "0.050000000000000003\nroll-off bt2390\nmastering-peak 10000\nwhite-luminance "},
        {"--transfer pq --peak-luminance 1000 --mastering-peak 4000", eetf(0, 1000, 4000),
         "kro golden levels 1\ntransfer pq\npeak-luminance 1000\nblack-luminance 0\nroll-off "
         "bt2390\nmastering-peak 4000\nwhite-luminance "},
        {"--transfer pq --peak-luminance 600 --black-luminance 0.1 --roll-off none",
         clipped(0.1, 600),
         "kro golden levels 1\ntransfer pq\npeak-luminance 600\nblack-luminance "
         "0.10000000000000001\nroll-off none\nwhite-luminance "},
        {"--transfer hlg --peak-luminance 1000", hlg(0, 1000),
         "kro golden levels 1\ntransfer hlg\npeak-luminance 1000\nblack-luminance 0\n"
         "white-luminance "},
        {"--transfer hlg --peak-luminance 500 --black-luminance 0.05 --primaries p3",
         hlg(0.05, 500),
         "kro golden levels 1\ntransfer hlg\npeak-luminance 500\nblack-luminance "
         "0.050000000000000003\nwhite-luminance "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string out;
        ASSERT_EQ(Kro(std::string("golden ") + c.options + " --out " + File("h.csv"), &out), 0);
        const std::vector<KroTripleStruct> g = KROTestReadXyyFile(File("h.csv"));
        ASSERT_EQ(g.size(), 4913u);
        // White comes from the formula at signal 1, not from the peak option, because the black
        // lift can move it off the peak.
        const double white = c.shown(1.0);
        for (int32_t k = 0; k < 17; ++k) {
            const double v = (k == 16 ? 4095.0 : 256.0 * k) / 4095.0;
            const KroTripleStruct& gray = g[static_cast<size_t>(KRONodeIndex(k, k, k))];
            const double expected = c.shown(v) / white;
            // The tolerance is relative, since dark PQ nodes are tiny fractions of white that a
            // fixed one would hardly test; 1e-15 covers nodes expected at 0.
            EXPECT_NEAR(gray.c2, expected, 1e-11 * expected + 1e-15) << "gray node " << k;
            EXPECT_NEAR(gray.c0, 0.3127, 1e-12) << "gray node " << k;
            EXPECT_NEAR(gray.c1, 0.3290, 1e-12) << "gray node " << k;
        }
        EXPECT_NEAR(g[4912].c2, 1.0, 1e-15);
        const std::string levels = KROTestReadFile(File("h.csv.levels"));
        // This has to be an ASSERT: the next line reads from an offset of this prefix's length,
        // which is inside the text only if the prefix matched.
        ASSERT_EQ(levels.compare(0, std::strlen(c.levels), c.levels), 0) << levels;
        const double written = std::strtod(levels.c_str() + std::strlen(c.levels), nullptr);
        EXPECT_NEAR(written, white, 1e-9 * white);
        EXPECT_NE(levels.find("\ngolden-set fnv1a64:"), std::string::npos);
        EXPECT_NE(out.find("(levels in " + File("h.csv.levels") + ")\n"), std::string::npos);
    }
    // The clipped set: relative Y times the white is the PQ EOTF of the
    // node's code, which the inverse takes back to the code.
    ASSERT_EQ(Kro("golden --transfer pq --peak-luminance 1000 --roll-off none --out " +
                  File("c.csv")),
              0);
    const std::vector<KroTripleStruct> g = KROTestReadXyyFile(File("c.csv"));
    for (int32_t k = 1; k < 17; ++k) {
        const int32_t code = k == 16 ? 4095 : 256 * k;
        // Without a roll-off the white shown is the peak itself, so Y times 1000 is the absolute
        // luminance.
        const double luminance = g[static_cast<size_t>(KRONodeIndex(k, k, k))].c2 * 1000.0;
        // 1000 cd/m2 is at about code 3079, so nodes 1 to 12 (up to code 3072) go through the
        // round trip and 13 to 16 are skipped. A clipped node written even slightly below Y 1
        // would not be skipped and would fail, coming back as about 3079.
        if (luminance >= 1000.0) {
            continue;  // clipped at the peak
        }
        // Rounding to the nearest code allows an error of just under half a code.
        EXPECT_EQ(std::lround(pqInverse(luminance) * 4095.0), code) << "gray node " << k;
    }
}

TEST_F(KroGolden, RefusesWhatNamesNoDisplay) {
    struct Case {
        const char* options;
        const char* error;
    };
    // Every row is refused for its options alone, with exit status 2 and the whole error line
    // compared. Numbers are quoted as typed (2e6, 1e-300), not reformatted. The p.icc of the last
    // row is never created: the clash of options is what must be reported, not the absent profile.
    const std::vector<Case> cases = {
        {"--primaries adobe", "--primaries: 'adobe' is neither srgb, bt709, p3, bt2020 nor three "
                              "chromaticities x,y,x,y,x,y"},
        {"--primaries 0.64,0.33,0.3,0.6", "--primaries: '0.64,0.33,0.3,0.6' is neither srgb, "
                                          "bt709, p3, bt2020 nor three chromaticities x,y,x,y,x,y"},
        {"--transfer gamma:x", "--transfer: 'gamma:x' is none of srgb, 2.2, 2.4, bt1886, lstar "
                               "and gamma:G (G in 0..10)"},
        {"--transfer pq", "--transfer pq needs --peak-luminance (the panel's peak, cd/m2)"},
        {"--transfer hlg --peak-luminance 1000 --roll-off none",
         "--roll-off and --mastering-peak go with --transfer pq (HLG has no mastering peak)"},
        {"--transfer pq --peak-luminance 500 --roll-off soft",
         "--roll-off: 'soft' is neither bt2390 nor none"},
        {"--transfer pq --peak-luminance 500 --roll-off none --mastering-peak 1000",
         "--mastering-peak goes with --roll-off bt2390"},
        {"--transfer 2.2 --peak-luminance 500", "--peak-luminance goes with --transfer pq or hlg"},
        {"--transfer pq --peak-luminance 500 --white-luminance 500",
         "--white-luminance goes with --transfer bt1886; an HDR golden set's white is "
         "--peak-luminance"},
        {"--transfer pq --peak-luminance 20000",
         "--peak-luminance 20000: the peak luminance must be above the black luminance, the "
         "black at least 0 (PQ: the peak at most 10000 cd/m2)"},
        {"--transfer hlg --peak-luminance 100 --black-luminance 100",
         "--peak-luminance 100: the peak luminance must be above the black luminance, the "
         "black at least 0 (PQ: the peak at most 10000 cd/m2)"},
        {"--transfer bt1886 --black-luminance 0.1", "--black-luminance and --white-luminance go "
                                                    "together, with --transfer bt1886"},
        {"--transfer 2.4 --black-luminance 0.1 --white-luminance 100",
         "--black-luminance and --white-luminance go together, with --transfer bt1886"},
        {"--transfer bt1886 --black-luminance 100 --white-luminance 100",
         "--black-luminance 100, --white-luminance 100: the black luminance must be at least 0 "
         "and below the white luminance"},
        {"--transfer bt1886 --black-luminance -1 --white-luminance 100",
         "--black-luminance -1, --white-luminance 100: the black luminance must be at least 0 "
         "and below the white luminance"},
        {"--transfer bt1886 --black-luminance 0 --white-luminance 1e-300",
         "--black-luminance 0, --white-luminance 1e-300: the white luminance is no display's "
         "white luminance (cd/m2 above 0.5, up to 1000000)"},
        {"--transfer bt1886 --black-luminance 0.1 --white-luminance 2e6",
         "--black-luminance 0.1, --white-luminance 2e6: the white luminance is no display's "
         "white luminance (cd/m2 above 0.5, up to 1000000)"},
        {"--white 0.7,0.1", "--white: the white lies outside the triangle of the primaries (or "
                            "the primaries span none)"},
        {"--white d50", "--white: 'd50' is neither d65 nor a chromaticity x,y"},
        {"--icc p.icc --white d65", "--white does not go with --icc (the profile gives it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string err;
        EXPECT_EQ(Kro(std::string("golden ") + c.options + " --out " + File("g.csv"), nullptr, &err),
                  2);
        EXPECT_EQ(err, std::string("kro golden: ") + c.error + "\n");
    }
    // All rows name the same output file, so one look after the loop shows that none of them wrote
    // it.
    EXPECT_NE(std::system(("test -e " + File("g.csv")).c_str()), 0);
}

#if defined(KRO_HAVE_LCMS2)
// A display profile made with LittleCMS (sRGB primaries, gamma 2.2, white
// D65) gives the golden set of that display, to the profile's fixed-point
// precision.
TEST_F(KroGolden, IccProfileOfADisplay) {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // One curve object serves all three channels, so it is freed once, after the profile is
    // closed.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(cmsSaveProfileToFile(profile, File("display.icc").c_str()));
    cmsCloseProfile(profile);
    cmsFreeToneCurve(gamma);

    std::string out;
    ASSERT_EQ(Kro("golden --icc " + File("display.icc") + " --out " + File("icc.csv"), &out), 0);
    // ICC profiles describe colours relative to D50, so getting (0.3127, 0.3290) back shows that
    // the tool returns to the display's own white.
    EXPECT_EQ(out, "golden set written to " + File("icc.csv") + ": white (0.3127, 0.3290), Y 1.0000\n");
    ASSERT_EQ(Kro("golden --primaries srgb --transfer 2.2 --white d65 --out " + File("ideal.csv")), 0);
    const std::vector<KroTripleStruct> icc = KROTestReadXyyFile(File("icc.csv"));
    const std::vector<KroTripleStruct> ideal = KROTestReadXyyFile(File("ideal.csv"));
    ASSERT_EQ(icc.size(), 4913u);
    ASSERT_EQ(ideal.size(), 4913u);
    // Black and white must be exact in Y in spite of the profile's rounding; the other nodes are
    // held to the limits below.
    EXPECT_EQ(icc[0].c2, 0.0);
    EXPECT_EQ(icc[4912].c2, 1.0);
    double worstXy = 0.0;
    double worstY = 0.0;
    // Starts after black, whose Y has just been checked; the worst node decides for both
    // chromaticity distance and Y.
    for (size_t i = 1; i < icc.size(); ++i) {
        worstXy = std::fmax(worstXy, std::hypot(icc[i].c0 - ideal[i].c0, icc[i].c1 - ideal[i].c1));
        worstY = std::fmax(worstY, std::fabs(icc[i].c2 - ideal[i].c2));
    }
    // Profile matrix entries are stored in steps of 1 / 65536, about 1.5e-5, so the 1e-12 used for
    // computed displays is out of reach here.
    EXPECT_LT(worstXy, 2e-4);
    EXPECT_LT(worstY, 2e-4);

    std::string err;
    KROTestWriteFile(File("not.icc"), "not a profile\n");
    // An unreadable profile gives exit status 1, unlike the 2 of refused options.
    EXPECT_EQ(Kro("golden --icc " + File("not.icc") + " --out " + File("x.csv"), nullptr, &err), 1);
    // rfind with position 0 matches only at the start, so the text may go on after these words.
    EXPECT_EQ(err.rfind("kro golden: " + File("not.icc") + ": not an ICC profile LittleCMS reads", 0),
              0u)
        << err;
}
#endif

}  // namespace

#endif  // KRO_TOOL_COMMAND
