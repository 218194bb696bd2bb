// The virtual panels: the model and the built-in panels.
#include "panel/kro_virtual_panel.h"

#include <cmath>
#include <cstring>

#include "colour/kro_primaries.h"
#include "engine/kro_layout.h"

namespace {

// Turns code triples into the colour a simulated display shows. Each code is clamped and scaled to
// a drive from 0 to 1, bent by its channel's tone curve, reduced by what the other channels put
// out, and added as light of its primary to the black level. The result is XYZ, from which the xyY
// form and the measurement set are derived. There is no randomness or stored state, so equal
// panels and codes give equal colours.
KroTripleStruct KROXyzToXyyOrBlack(const KroTripleStruct& xyz, const KroXyStruct& fallback) {
    const double sum = xyz.c0 + xyz.c1 + xyz.c2;
    if (!(sum > 0.0)) {
        return KroTripleStruct{fallback.x, fallback.y, 0.0};
    }
    return KroTripleStruct{xyz.c0 / sum, xyz.c1 / sum, xyz.c1};
}

// Clamping keeps the drive within 0 to 1, so the base of the power in KROToneCurve cannot turn
// negative for a gain from 0 to 1.
double KRODriveOf(int32_t code) {
    const int32_t clamped = KROClampedCode(code);
    return static_cast<double>(clamped) / 4095.0;
}

// Subtracting and dividing by the offset's own term pins the ends: drive 0 gives 0 and drive 1
// gives 1 whatever the gamma and shoulder. The gain must not be 0, which would make this 0 / 0.
double KROToneCurve(const KroVirtualPanelStruct& panel, int32_t c, double v) {
    const double g = panel.gain[c];
    const double floorTerm = std::pow(1.0 - g, panel.gamma[c]);
    const double t = (std::pow(g * v + (1.0 - g), panel.gamma[c]) - floorTerm) / (1.0 - floorTerm);
    // A positive shoulder lifts the middle and flattens the top without moving the ends: with s =
    // 0.15, t = 0.5 becomes 0.575 / 1.075, about 0.535.
    const double s = panel.shoulder[c];
    return t * (1.0 + s) / (1.0 + s * t);
}

}  // namespace

KroVirtualPanelStruct KROVirtualPanelExample() {
    KroVirtualPanelStruct panel = {};
    panel.primary[0] = KroXyStruct{0.675, 0.322};
    panel.primary[1] = KroXyStruct{0.262, 0.685};
    panel.primary[2] = KroXyStruct{0.142, 0.055};
    // The primaries above are inputs and must be set first. Black level and interaction are not
    // passed in, so they change the white actually shown: each channel keeps 0.97 of its output
    // there, and black adds 0.08.
    KROPrimaryLuminances(panel.primary, KroXyStruct{0.292, 0.305}, 450.0, panel.peakY);
    // The offset (1 - gain) lifts the toe only slightly: at 5 % or more, the
    // dark codes would show far more than the curve through the upper codes
    // leads one to expect, which a panel tuned near gamma 2.2 does not do.
    // The curves bend in the highlights instead (the shoulder).
    const double gain[3] = {0.985, 0.99, 0.98};
    const double gamma[3] = {2.35, 2.25, 2.4};
    const double shoulder[3] = {0.15, 0.12, 0.18};
    for (int c = 0; c < 3; ++c) {
        panel.gain[c] = gain[c];
        panel.gamma[c] = gamma[c];
        panel.shoulder[c] = shoulder[c];
    }
    panel.blackXy = KroXyStruct{0.28, 0.30};
    panel.blackY = 0.08;
    panel.interaction = 0.015;
    return panel;
}

KroVirtualPanelStruct KROVirtualPanelInteracting() {
    KroVirtualPanelStruct panel = KROVirtualPanelExample();
    // Only colours that drive more than one channel differ from the example panel; at full white
    // each channel keeps 1 - 0.06 * 2 = 0.88 of its output.
    panel.interaction = 0.06;
    return panel;
}

KroVirtualPanelStruct KROVirtualPanelLowGamma() {
    KroVirtualPanelStruct panel = {};
    panel.primary[0] = KroXyStruct{0.665, 0.325};
    panel.primary[1] = KroXyStruct{0.275, 0.665};
    panel.primary[2] = KroXyStruct{0.147, 0.050};
    KROPrimaryLuminances(panel.primary, KroXyStruct{0.305, 0.322}, 300.0, panel.peakY);
    const double gain[3] = {0.97, 0.975, 0.965};
    const double gamma[3] = {1.8, 1.72, 1.87};
    const double shoulder[3] = {0.08, 0.1, 0.06};
    for (int c = 0; c < 3; ++c) {
        panel.gain[c] = gain[c];
        panel.gamma[c] = gamma[c];
        panel.shoulder[c] = shoulder[c];
    }
    panel.blackXy = KroXyStruct{0.30, 0.31};
    panel.blackY = 0.2;
    panel.interaction = 0.02;
    return panel;
}

// A new panel needs its name here, its maker at the same position in KROVirtualPanelByName and a
// higher count; a missing name would leave a null pointer for strcmp.
const char* const kKroVirtualPanelNames[kKroVirtualPanelCount] = {"example", "interacting",
                                                                  "low-gamma"};

// The match is exact, case included, and `name` must not be null. `panel` is left untouched when
// nothing matches.
bool KROVirtualPanelByName(const char* name, KroVirtualPanelStruct* panel) {
    // The makers in the order of kKroVirtualPanelNames.
    KroVirtualPanelStruct (*const kMakers[kKroVirtualPanelCount])() = {
        KROVirtualPanelExample, KROVirtualPanelInteracting, KROVirtualPanelLowGamma};
    for (int32_t p = 0; p < kKroVirtualPanelCount; ++p) {
        if (std::strcmp(name, kKroVirtualPanelNames[p]) == 0) {
            *panel = kMakers[p]();
            return true;
        }
    }
    return false;
}

KroTripleStruct KROVirtualPanelXyz(const KroVirtualPanelStruct& panel, const KroCodeStruct& codes) {
    const int32_t code[3] = {codes.c0, codes.c1, codes.c2};
    double output[3];
    for (int c = 0; c < 3; ++c) {
        output[c] = KROToneCurve(panel, c, KRODriveOf(code[c]));
    }
    // Starting from black makes codes (0, 0, 0) show the black level alone, as all three shares
    // are then 0.
    KroTripleStruct xyz = KROXyToXyz(panel.blackXy, panel.blackY);
    for (int c = 0; c < 3; ++c) {
        // A channel driven alone has no others and reaches its full peakY. The loss uses the tone
        // curve outputs, not the codes or the already reduced shares, so the order of the channels
        // does not matter.
        const double others = output[0] + output[1] + output[2] - output[c];
        const double share = output[c] * (1.0 - panel.interaction * others);
        const KroTripleStruct primary = KROXyToXyz(panel.primary[c], panel.peakY[c]);
        xyz.c0 += share * primary.c0;
        xyz.c1 += share * primary.c1;
        xyz.c2 += share * primary.c2;
    }
    return xyz;
}

KroTripleStruct KROVirtualPanelXyy(const KroVirtualPanelStruct& panel, const KroCodeStruct& codes) {
    // The fallback chromaticity matters for a panel with no black luminance, where codes (0, 0, 0)
    // would otherwise divide by zero.
    return KROXyzToXyyOrBlack(KROVirtualPanelXyz(panel, codes), panel.blackXy);
}

void KROVirtualPanelMeasure(const KroVirtualPanelStruct& panel, KroMeasureStruct* measure) {
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        // The nominal 4096 of the top corner set is shown as 4095.
        measure->patch[p] = KROVirtualPanelXyy(panel, KROPatchShownCodes(p));
    }
}
