// Ideal displays: their option texts, colours and golden sets.
#include "panel/kro_ideal_display.h"

#include <cmath>
#include <vector>

#include "colour/kro_chromaticity.h"
#include "colour/kro_primaries.h"
#include "engine/kro_layout.h"
#include "inputs/kro_fields.h"
#include "inputs/kro_luminance.h"
#include "io/kro_csv.h"

namespace {

// Luminances of the three primaries that add up to white at Y = 1.
void KROUnitPrimaryLuminances(const KroIdealDisplayStruct& display, double luminance[3]) {
    // Solved for a white of Y = 1, so the results are each channel's share of white.
    // KROIdealDisplayOf refuses a display whose shares are not all positive and finite.
    KROPrimaryLuminances(display.primary, display.white, 1.0, luminance);
}

// One channel on its own, for the curves other than HLG, whose channels depend on each other and
// go through KROHlgSharesOf. A transfer that matches no branch here falls to the plain power at
// the end.
double KROLinearOf(const KroIdealDisplayStruct& display, int32_t code) {
    // Clamping keeps v in 0..1, so the powers below never see a negative base.
    const int32_t clamped = KROClampedCode(code);
    const double v = static_cast<double>(clamped) / 4095.0;
    if (display.transfer == kKroTransferSrgb) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    if (display.transfer == kKroTransferBt1886) {
        // Code 0 gives beta^2.4 = Lb / Lw and code 4095 gives 1. With v and beta both at least 0,
        // the standard's max(..., 0) is not needed.
        const double span = 1.0 - display.beta;
        const double scaled = span * v;
        return std::pow(scaled + display.beta, 2.4);
    }
    if (display.transfer == kKroTransferPq) {
        return KROHdrRelativeOf(display.hdr, v);
    }
    if (display.transfer == kKroTransferLstar) {
        const double lightness = 100.0 * v;
        if (lightness > 8.0) {
            const double f = (lightness + 16.0) / 116.0;
            const double square = f * f;
            return square * f;
        }
        return lightness / (24389.0 / 27.0);
    }
    return std::pow(v, display.gamma);
}

// A number of an option text: the library's strict reader (one finite
// decimal number, no hexadecimal, inf or nan).
bool KROStrictNumber(const std::string& text, double* value) {
    return KROParseDecimalField(text.c_str(), value) == kKroFileOk;
}

// The numbers of an option text "a,b,...": false when a part is no number.
bool KRONumbersOf(const std::string& text, std::vector<double>* values) {
    // On false the vector still holds the numbers before the bad part: "0.3,x" leaves 0.3 in it.
    // The callers here drop it then.
    values->clear();
    for (const std::string& part : KROSplitCommas(text)) {
        double value = 0.0;
        if (!KROStrictNumber(part, &value)) {
            return false;
        }
        values->push_back(value);
    }
    return true;
}

// `count` chromaticities from x,y pairs: x and y above 0 and x + y below 1;
// a primary may lie on the edge x + y = 1 (z = 0), as the P3 and BT.2020
// reds do.
bool KROChromaticitiesOf(const std::vector<double>& xy, size_t count, bool primaries,
                         KroXyStruct* points) {
    // The count must match exactly before the pairs are indexed, so five or seven numbers for
    // three primaries are refused.
    if (xy.size() != 2 * count) {
        return false;
    }
    for (size_t k = 0; k < count; ++k) {
        const KroXyStruct point = {xy[2 * k], xy[2 * k + 1]};
        // The first bad pair ends the loop after earlier pairs have been stored, so on false
        // `points` may be partly overwritten.
        if (!(primaries ? KROIsPrimaryChromaticity(point) : KROIsWhiteChromaticity(point))) {
            return false;
        }
        points[k] = point;
    }
    return true;
}

// The HLG display light of a code triple, relative to the white shown: the
// black-lifted signal of each channel to scene light (the inverse OETF),
// taken relative to the scene light of signal 1 (1 to rounding), and the
// OOTF's common factor Ys^(gamma - 1) of the scene luminance Ys (the
// channels weighed by `share`, the primaries' luminances of white, over
// their sum). The OOTF Lw Ys^(gamma - 1) E over the white's is this, and
// white comes out exactly 1.
void KROHlgSharesOf(const KroIdealDisplayStruct& display, const KroCodeStruct& codes,
                    const double share[3], double linear[3]) {
    const KroHdrToneStruct& tone = display.hdr;
    const double gamma = KROHlgSystemGamma(tone.peak);
    // The inverse OETF is E'^2 / 3 at its dark end, so code 0, lifted to beta, gives a scene light
    // of (black / peak)^(1 / gamma). The OOTF raises that to gamma on gray, which lands on black /
    // peak. A black of 0 gives beta 0 and no lift.
    const double beta = std::sqrt(3.0 * std::pow(tone.black / tone.peak, 1.0 / gamma));
    const double sceneOfWhite = KROHlgOetfInverse(1.0);
    const int32_t code[3] = {codes.c0, codes.c1, codes.c2};
    double scene[3];
    for (int c = 0; c < 3; ++c) {
        const double v = static_cast<double>(KROClampedCode(code[c])) / 4095.0;
        const double lifted = (1.0 - beta) * v + beta;
        scene[c] = KROHlgOetfInverse(lifted > 0.0 ? lifted : 0.0) / sceneOfWhite;
    }
    // Summed in the same order as the numerator of ys: at full white each scene value is 1, the
    // two sums are identical, and ys is exactly 1 whatever the shares round to.
    const double weight = (share[0] + share[1]) + share[2];
    const double ys = ((share[0] * scene[0] + share[1] * scene[1]) + share[2] * scene[2]) / weight;
    // A system gamma below 1 makes the exponent negative, and pow(0, negative) is infinite. Times
    // a scene value of 0 that would be NaN, so black takes a factor of 0.
    const double factor = ys > 0.0 ? std::pow(ys, gamma - 1.0) : 0.0;
    for (int c = 0; c < 3; ++c) {
        linear[c] = factor * scene[c];
    }
}

}  // namespace

bool KROIdealDisplaySetHdr(KroHdrTransfer transfer, double peak, double black, bool rollOff,
                           double masteringPeak, KroIdealDisplayStruct* display,
                           std::string* message) {
    KroHdrToneStruct tone;
    // Prepared in a local, so a refused pair of levels cannot leave the display with half a tone.
    if (!KROHdrTonePrepare(transfer, peak, black, rollOff, masteringPeak, &tone)) {
        *message = "the peak luminance must be above the black luminance, the black at least 0 "
                   "(PQ: the peak at most 10000 cd/m2)";
        return false;
    }
    // Only the curve and its tone change. The primaries and the white stay as KROIdealDisplayOf
    // set them.
    display->transfer = transfer == KroHdrTransfer::kPq ? kKroTransferPq : kKroTransferHlg;
    display->hdr = tone;
    return true;
}

std::string KROIdealPrimariesProblem(const std::string& shown) {
    return "--primaries: '" + shown +
           "' is neither srgb, bt709, p3, bt2020 nor three chromaticities x,y,x,y,x,y";
}

std::string KROIdealTransferProblem(const std::string& shown) {
    return "--transfer: '" + shown +
           "' is none of srgb, 2.2, 2.4, bt1886, lstar and gamma:G (G in 0..10)";
}

std::string KROIdealWhiteProblem(const std::string& shown) {
    return "--white: '" + shown + "' is neither d65 nor a chromaticity x,y";
}

// The six numbers run x,y for channel 0, then 1, then 2. The `true` selects the looser test that
// lets a primary sit on x + y = 1.
bool KROIdealPrimariesOf(const std::vector<double>& xy, KroXyStruct primary[3]) {
    return KROChromaticitiesOf(xy, 3, true, primary);
}

bool KROIdealGammaOf(const std::vector<double>& gamma, double* value) {
    // The size is tested first, so gamma[0] exists when it is read. Written as a negated range,
    // the test refuses a NaN too; 10 itself is accepted.
    if (gamma.size() != 1 || !(gamma[0] > 0.0 && gamma[0] <= 10.0)) {
        return false;
    }
    *value = gamma[0];
    return true;
}

// Uses the stricter white test, since a white with z = 0 would lie on the edge of the diagram.
bool KROIdealWhiteOf(const std::vector<double>& xy, KroXyStruct* white) {
    return KROChromaticitiesOf(xy, 1, false, white);
}

bool KROIdealPrimariesFromText(const std::string& text, KroXyStruct primary[3],
                               std::string* message) {
    std::vector<double> xy;
    // Names are matched exactly, case included. Any other text is tried as six numbers, so "sRGB"
    // ends in the message. sRGB and BT.709 share these primaries and differ only in the curve,
    // which is chosen separately.
    if (text == "srgb" || text == "bt709") {
        primary[0] = {0.64, 0.33};
        primary[1] = {0.30, 0.60};
        primary[2] = {0.15, 0.06};
    } else if (text == "p3") {
        primary[0] = {0.680, 0.320};
        primary[1] = {0.265, 0.690};
        primary[2] = {0.150, 0.060};
    } else if (text == "bt2020") {
        primary[0] = {0.708, 0.292};
        primary[1] = {0.170, 0.797};
        primary[2] = {0.131, 0.046};
    } else if (!KRONumbersOf(text, &xy) || !KROIdealPrimariesOf(xy, primary)) {
        *message = KROIdealPrimariesProblem(text);
        return false;
    }
    return true;
}

// `gamma` is written on each call and stays 0 for the curves that do not read it.
bool KROIdealTransferFromText(const std::string& text, int32_t* transfer, double* gamma,
                              std::string* message) {
    std::vector<double> g;
    *gamma = 0.0;
    // For "gamma:2.6" the prefix match comes first in the && chain, so substr(6) only runs on a
    // text of at least six characters and yields "2.6". "gamma:2.2,2.4" parses as two numbers and
    // fails KROIdealGammaOf.
    if (text == "srgb") {
        *transfer = kKroTransferSrgb;
    } else if (text == "bt1886" || text == "2.4") {
        *transfer = kKroTransferGamma;
        *gamma = 2.4;
    } else if (text == "lstar") {
        *transfer = kKroTransferLstar;
    } else if (text == "2.2") {
        *transfer = kKroTransferGamma;
        *gamma = 2.2;
    } else if (text.compare(0, 6, "gamma:") == 0 && KRONumbersOf(text.substr(6), &g) &&
               KROIdealGammaOf(g, gamma)) {
        *transfer = kKroTransferGamma;
    } else {
        *message = KROIdealTransferProblem(text);
        return false;
    }
    return true;
}

bool KROIdealWhiteFromText(const std::string& text, KroXyStruct* white, std::string* message) {
    std::vector<double> xy;
    // Any text but "d65" must be exactly two numbers, such as "0.3457,0.3585".
    if (text == "d65") {
        *white = {0.3127, 0.3290};
    } else if (!KRONumbersOf(text, &xy) || !KROIdealWhiteOf(xy, white)) {
        *message = KROIdealWhiteProblem(text);
        return false;
    }
    return true;
}

bool KROIdealDisplayOf(const KroXyStruct primary[3], int32_t transfer, double gamma,
                       KroXyStruct white, KroIdealDisplayStruct* display, std::string* message) {
    // Zeroing leaves beta and the HDR tone empty. KROIdealDisplaySetBlack or KROIdealDisplaySetHdr
    // fills them later, together with the transfer that reads them.
    KroIdealDisplayStruct d = {};
    for (int c = 0; c < 3; ++c) {
        d.primary[c] = primary[c];
    }
    d.transfer = transfer;
    d.gamma = gamma;
    d.white = white;
    double luminance[3];
    KROUnitPrimaryLuminances(d, luminance);
    for (int c = 0; c < 3; ++c) {
        // A white outside the triangle needs a negative amount of some primary, and one on an edge
        // needs 0 of the opposite one. Primaries on one line can give infinite or NaN results; a
        // NaN fails the first test, an infinity the second.
        if (!(luminance[c] > 0.0) || !std::isfinite(luminance[c])) {
            *message = "--white: the white lies outside the triangle of the primaries (or the "
                       "primaries span none)";
            return false;
        }
    }
    *display = d;
    return true;
}

bool KROIdealDisplayFromText(const std::string& primaries, const std::string& transfer,
                             const std::string& white, KroIdealDisplayStruct* display,
                             std::string* message) {
    KroXyStruct primary[3];
    int32_t curve = kKroTransferGamma;
    double gamma = 0.0;
    KroXyStruct whiteXy = kKroDefaultTargetWhite;
    // The && chain stops at the first bad part, so the message names that one alone, in the order
    // primaries, transfer, white, triangle. `display` is written only by the last step.
    return KROIdealPrimariesFromText(primaries, primary, message) &&
           KROIdealTransferFromText(transfer, &curve, &gamma, message) &&
           KROIdealWhiteFromText(white, &whiteXy, message) &&
           KROIdealDisplayOf(primary, curve, gamma, whiteXy, display, message);
}

bool KROIdealDisplaySetBlack(double black, double white, KroIdealDisplayStruct* display,
                             std::string* message) {
    // The luminances are checked before the shortcut for a black of 0, so a bad white is refused
    // even then.
    if (!KROIsWhiteLuminance(white)) {
        *message = std::string("the white luminance ") + kKroNoLuminanceText;
        return false;
    }
    // The comparisons are negated so that a NaN black fails as well.
    if (!(black >= 0.0) || !(white > black) || !std::isfinite(white)) {
        *message = "the black luminance must be at least 0 and below the white luminance";
        return false;
    }
    if (black == 0.0) {
        return true;
    }
    display->transfer = kKroTransferBt1886;
    // For a black of 0.5 and a white of 500 cd/m², 0.001^(1 / 2.4) is about 0.0562. KROLinearOf
    // raises it to 2.4 again and code 0 shows 0.001 of white.
    display->beta = std::pow(black / white, 1.0 / 2.4);
    return true;
}

// Light adds: each primary's XYZ at its share of white is scaled by its channel's linear light and
// summed, so full codes reproduce the white at Y = 1.
KroTripleStruct KROIdealDisplayXyy(const KroIdealDisplayStruct& display, const KroCodeStruct& codes) {
    double luminance[3];
    KROUnitPrimaryLuminances(display, luminance);
    const int32_t code[3] = {codes.c0, codes.c1, codes.c2};
    double linear[3];
    // HLG needs all three codes at once, plus the primaries' shares of white as weights for the
    // scene luminance.
    if (display.transfer == kKroTransferHlg) {
        KROHlgSharesOf(display, codes, luminance, linear);
    } else {
        for (int c = 0; c < 3; ++c) {
            linear[c] = KROLinearOf(display, code[c]);
        }
    }
    KroTripleStruct xyz = {0.0, 0.0, 0.0};
    for (int c = 0; c < 3; ++c) {
        const double share = linear[c];
        const KroTripleStruct primary = KROXyToXyz(display.primary[c], luminance[c]);
        xyz.c0 += share * primary.c0;
        xyz.c1 += share * primary.c1;
        xyz.c2 += share * primary.c2;
    }
    const double sum = xyz.c0 + xyz.c1 + xyz.c2;
    // Without light the divisions below would be 0 / 0. The white's chromaticity stands in, so
    // black keeps a usable x,y.
    if (!(sum > 0.0)) {
        return KroTripleStruct{display.white.x, display.white.y, 0.0};
    }
    // Y is already relative to the white, because the shares add up to 1, and is passed on
    // unscaled.
    return KroTripleStruct{xyz.c0 / sum, xyz.c1 / sum, xyz.c1};
}

void KROIdealDisplayGoldenSet(const KroIdealDisplayStruct& display, KroGoldenStruct* golden) {
    // Entry i must hold the colour of KRONodeCodes(i): the set carries no codes of its own here,
    // only the order of the nodes.
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        golden->node[i] = KROIdealDisplayXyy(display, KRONodeCodes(i));
    }
}

// Fills the struct directly, without KROIdealDisplayOf and its triangle check. These are the
// primaries that the option text "srgb" gives and the curve that "2.2" gives.
KroTripleStruct KROIdealTargetXyy(const KroCodeStruct& codes) {
    KroIdealDisplayStruct display = {};
    display.primary[0] = KroXyStruct{0.64, 0.33};
    display.primary[1] = KroXyStruct{0.30, 0.60};
    display.primary[2] = KroXyStruct{0.15, 0.06};
    display.white = kKroDefaultTargetWhite;
    display.transfer = kKroTransferGamma;
    display.gamma = 2.2;
    return KROIdealDisplayXyy(display, codes);
}

void KROIdealGoldenSet(KroGoldenStruct* golden) {
    // The same order of nodes as KROIdealDisplayGoldenSet, so sets from either function can be
    // compared entry by entry.
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        golden->node[i] = KROIdealTargetXyy(KRONodeCodes(i));
    }
}
