// Ideal displays: their option texts, colours and golden sets.
#include "panel/kro_ideal_display.h"

#include <cmath>
#include <vector>

#include "colour/kro_chromaticity.h"
#include "colour/kro_primaries.h"
#include "engine/kro_layout.h"
#include "inputs/kro_fields.h"
#include "io/kro_csv.h"

namespace {

// Luminances of the three primaries that add up to white at Y = 1.
void KROUnitPrimaryLuminances(const KroIdealDisplayStruct& display, double luminance[3]) {
    KROPrimaryLuminances(display.primary, display.white, 1.0, luminance);
}

double KROLinearOf(const KroIdealDisplayStruct& display, int32_t code) {
    const int32_t clamped = KROClampedCode(code);
    const double v = static_cast<double>(clamped) / 4095.0;
    if (display.transfer == kKroTransferSrgb) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    if (display.transfer == kKroTransferBt1886) {
        const double span = 1.0 - display.beta;
        const double scaled = span * v;
        return std::pow(scaled + display.beta, 2.4);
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

// Chromaticities "x,y,..." (count points), x and y above 0 and x + y below
// 1; a primary may lie on the edge x + y = 1 (z = 0), as the P3 and BT.2020
// reds do.
bool KROChromaticities(const std::string& text, size_t count, bool primaries,
                       KroXyStruct* points) {
    const std::vector<std::string> parts = KROSplitCommas(text);
    if (parts.size() != 2 * count) {
        return false;
    }
    for (size_t k = 0; k < count; ++k) {
        double x = 0.0;
        double y = 0.0;
        if (!KROStrictNumber(parts[2 * k], &x) || !KROStrictNumber(parts[2 * k + 1], &y) ||
            !(primaries ? KROIsPrimaryChromaticity(KroXyStruct{x, y})
                        : KROIsWhiteChromaticity(KroXyStruct{x, y}))) {
            return false;
        }
        points[k] = KroXyStruct{x, y};
    }
    return true;
}

}  // namespace

bool KROIdealDisplayFromText(const std::string& primaries, const std::string& transfer,
                             const std::string& white, KroIdealDisplayStruct* display,
                             std::string* message) {
    KroIdealDisplayStruct d = {};
    if (primaries == "srgb" || primaries == "bt709") {
        d.primary[0] = {0.64, 0.33};
        d.primary[1] = {0.30, 0.60};
        d.primary[2] = {0.15, 0.06};
    } else if (primaries == "p3") {
        d.primary[0] = {0.680, 0.320};
        d.primary[1] = {0.265, 0.690};
        d.primary[2] = {0.150, 0.060};
    } else if (primaries == "bt2020") {
        d.primary[0] = {0.708, 0.292};
        d.primary[1] = {0.170, 0.797};
        d.primary[2] = {0.131, 0.046};
    } else if (!KROChromaticities(primaries, 3, true, d.primary)) {
        *message = "--primaries: '" + primaries +
                   "' is neither srgb, bt709, p3, bt2020 nor three chromaticities x,y,x,y,x,y";
        return false;
    }
    if (transfer == "srgb") {
        d.transfer = kKroTransferSrgb;
    } else if (transfer == "bt1886" || transfer == "2.4") {
        d.transfer = kKroTransferGamma;
        d.gamma = 2.4;
    } else if (transfer == "lstar") {
        d.transfer = kKroTransferLstar;
    } else if (transfer == "2.2") {
        d.transfer = kKroTransferGamma;
        d.gamma = 2.2;
    } else if (transfer.compare(0, 6, "gamma:") == 0 && KROStrictNumber(transfer.substr(6), &d.gamma) &&
               d.gamma > 0.0 && d.gamma <= 10.0) {
        d.transfer = kKroTransferGamma;
    } else {
        *message = "--transfer: '" + transfer +
                   "' is none of srgb, 2.2, 2.4, bt1886, lstar and gamma:G (G in 0..10)";
        return false;
    }
    if (white == "d65") {
        d.white = {0.3127, 0.3290};
    } else if (!KROChromaticities(white, 1, false, &d.white)) {
        *message = "--white: '" + white + "' is neither d65 nor a chromaticity x,y";
        return false;
    }
    double luminance[3];
    KROUnitPrimaryLuminances(d, luminance);
    for (int c = 0; c < 3; ++c) {
        if (!(luminance[c] > 0.0) || !std::isfinite(luminance[c])) {
            *message = "--white: the white lies outside the triangle of the primaries (or the "
                       "primaries span none)";
            return false;
        }
    }
    *display = d;
    return true;
}

bool KROIdealDisplaySetBlack(double black, double white, KroIdealDisplayStruct* display,
                             std::string* message) {
    if (!(black >= 0.0) || !(white > black) || !std::isfinite(white)) {
        *message = "the black luminance must be at least 0 and below the white luminance";
        return false;
    }
    if (black == 0.0) {
        return true;
    }
    display->transfer = kKroTransferBt1886;
    display->beta = std::pow(black / white, 1.0 / 2.4);
    return true;
}

KroTripleStruct KROIdealDisplayXyy(const KroIdealDisplayStruct& display, const KroCodeStruct& codes) {
    double luminance[3];
    KROUnitPrimaryLuminances(display, luminance);
    const int32_t code[3] = {codes.c0, codes.c1, codes.c2};
    KroTripleStruct xyz = {0.0, 0.0, 0.0};
    for (int c = 0; c < 3; ++c) {
        const double share = KROLinearOf(display, code[c]);
        const KroTripleStruct primary = KROXyToXyz(display.primary[c], luminance[c]);
        xyz.c0 += share * primary.c0;
        xyz.c1 += share * primary.c1;
        xyz.c2 += share * primary.c2;
    }
    const double sum = xyz.c0 + xyz.c1 + xyz.c2;
    if (!(sum > 0.0)) {
        return KroTripleStruct{display.white.x, display.white.y, 0.0};
    }
    return KroTripleStruct{xyz.c0 / sum, xyz.c1 / sum, xyz.c1};
}

void KROIdealDisplayGoldenSet(const KroIdealDisplayStruct& display, KroGoldenStruct* golden) {
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        golden->node[i] = KROIdealDisplayXyy(display, KRONodeCodes(i));
    }
}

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
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        golden->node[i] = KROIdealTargetXyy(KRONodeCodes(i));
    }
}
