// The virtual panels: the table of built-in panels and the one forward model.
#include "panel/kro_virtual_panel.h"

#include <cmath>
#include <cstring>

#include "colour/kro_primaries.h"
#include "engine/kro_layout.h"

namespace {

KroTripleStruct KROXyzToXyyOrBlack(const KroTripleStruct& xyz, const KroXyStruct& fallback) {
    const double sum = xyz.c0 + xyz.c1 + xyz.c2;
    if (!(sum > 0.0)) {
        return KroTripleStruct{fallback.x, fallback.y, 0.0};
    }
    return KroTripleStruct{xyz.c0 / sum, xyz.c1 / sum, xyz.c1};
}

double KRODriveOf(int32_t code) {
    const int32_t clamped = KROClampedCode(code);
    return static_cast<double>(clamped) / 4095.0;
}

// Step 2: the offset-gain-gamma curve and its shoulder.
double KROToneCurve(const KroVirtualPanelStruct& panel, int32_t c, double v) {
    const double g = panel.tone.gain[c];
    const double floorTerm = std::pow(1.0 - g, panel.tone.gamma[c]);
    const double t = (std::pow(g * v + (1.0 - g), panel.tone.gamma[c]) - floorTerm) / (1.0 - floorTerm);
    const double s = panel.tone.shoulder[c];
    return t * (1.0 + s) / (1.0 + s * t);
}

// Steps 2 to 4: channel c's output at drive v (after the crosstalk).
double KROOutputOf(const KroVirtualPanelStruct& panel, int32_t c, double v) {
    double t = KROToneCurve(panel, c, v);
    if (panel.effects.bumpHeight[c] != 0.0) {
        const double u = (v - panel.effects.bumpCentre[c]) / panel.effects.bumpWidth[c];
        if (u > -1.0 && u < 1.0) {
            const double w = 1.0 - u * u;
            t = t + panel.effects.bumpHeight[c] * (w * w);
        }
    }
    if (panel.effects.knee[c] != 0.0) {
        const double k = panel.effects.knee[c];
        const double slope = panel.effects.kneeSlope[c];
        if (t > k) {
            t = k + (t - k) * slope;
        }
        t = t / (k + (1.0 - k) * slope);
    }
    return t;
}

bool KROHasCrosstalk(const KroVirtualPanelStruct& panel) {
    for (int c = 0; c < 3; ++c) {
        for (int d = 0; d < 3; ++d) {
            if (panel.effects.crosstalk[c][d] != 0.0) {
                return true;
            }
        }
    }
    return false;
}

// The example panel's tone, the base of the panels that differ from it by
// one effect. The offset (1 - gain) lifts the toe only slightly: at 5 % or
// more, the dark codes would show far more than the curve through the upper
// codes leads one to expect, which a panel tuned near gamma 2.2 does not
// do. The curves bend in the highlights instead (the shoulder).
constexpr KroPanelToneStruct kExampleTone = {
    {0.985, 0.99, 0.98}, {2.35, 2.25, 2.4}, {0.15, 0.12, 0.18}};
constexpr KroPanelToneStruct kLowGammaTone = {
    {0.97, 0.975, 0.965}, {1.8, 1.72, 1.87}, {0.08, 0.1, 0.06}};
constexpr KroPanelEffectsStruct kNoEffects = {};

}  // namespace

// Each row: name, about, the white the channels add up to and its
// luminance; then the panel: primaries, peakY (solved from the white), tone,
// black chromaticity and luminance, interaction, effects.
const KroVirtualPanelRowStruct kKroVirtualPanelRows[kKroVirtualPanelCount] = {
    {"example", "the panel of the bundled example data (kro example-data)", {0.292, 0.305}, 450.0,
     {{{0.675, 0.322}, {0.262, 0.685}, {0.142, 0.055}}, {0.0, 0.0, 0.0}, kExampleTone,
      {0.28, 0.30}, 0.08, 0.015, kNoEffects}},
    {"interacting", "the example panel with strong channel interaction", {0.292, 0.305}, 450.0,
     {{{0.675, 0.322}, {0.262, 0.685}, {0.142, 0.055}}, {0.0, 0.0, 0.0}, kExampleTone,
      {0.28, 0.30}, 0.08, 0.06, kNoEffects}},
    {"low-gamma", "a panel of gamma about 1.8 with a higher black level", {0.305, 0.322}, 300.0,
     {{{0.665, 0.325}, {0.275, 0.665}, {0.147, 0.050}}, {0.0, 0.0, 0.0}, kLowGammaTone,
      {0.30, 0.31}, 0.2, 0.02, kNoEffects}},
};

const char* const kKroVirtualPanelNames[kKroVirtualPanelCount] = {"example", "interacting",
                                                                  "low-gamma"};

KroVirtualPanelStruct KROVirtualPanelOfRow(const KroVirtualPanelRowStruct& row) {
    KroVirtualPanelStruct panel = row.panel;
    KROPrimaryLuminances(panel.primary, row.white, row.whiteY, panel.peakY);
    return panel;
}

bool KROVirtualPanelByName(const char* name, KroVirtualPanelStruct* panel) {
    for (const KroVirtualPanelRowStruct& row : kKroVirtualPanelRows) {
        if (std::strcmp(name, row.name) == 0) {
            *panel = KROVirtualPanelOfRow(row);
            return true;
        }
    }
    return false;
}

KroVirtualPanelStruct KROVirtualPanelExample() {
    return KROVirtualPanelOfRow(kKroVirtualPanelRows[0]);
}

KroVirtualPanelStruct KROVirtualPanelInteracting() {
    return KROVirtualPanelOfRow(kKroVirtualPanelRows[1]);
}

KroVirtualPanelStruct KROVirtualPanelLowGamma() {
    return KROVirtualPanelOfRow(kKroVirtualPanelRows[2]);
}

KroTripleStruct KROVirtualPanelXyz(const KroVirtualPanelStruct& panel, const KroCodeStruct& codes) {
    const int32_t code[3] = {codes.c0, codes.c1, codes.c2};
    double drive[3];
    for (int c = 0; c < 3; ++c) {
        drive[c] = KRODriveOf(code[c]);
    }
    if (KROHasCrosstalk(panel)) {
        double mixed[3];
        for (int c = 0; c < 3; ++c) {
            double v = drive[c];
            for (int d = 0; d < 3; ++d) {
                if (d != c && panel.effects.crosstalk[c][d] != 0.0) {
                    v = v + panel.effects.crosstalk[c][d] * drive[d];
                }
            }
            mixed[c] = v < 1.0 ? v : 1.0;
        }
        for (int c = 0; c < 3; ++c) {
            drive[c] = mixed[c];
        }
    }
    double output[3];
    for (int c = 0; c < 3; ++c) {
        output[c] = KROOutputOf(panel, c, drive[c]);
    }
    double share[3];
    for (int c = 0; c < 3; ++c) {
        const double others = output[0] + output[1] + output[2] - output[c];
        share[c] = output[c] * (1.0 - panel.interaction * others);
    }
    if (panel.effects.limitStrength != 0.0) {
        const double load = (share[0] * panel.peakY[0] + share[1] * panel.peakY[1] +
                             share[2] * panel.peakY[2]) /
                            (panel.peakY[0] + panel.peakY[1] + panel.peakY[2]);
        if (load > panel.effects.limitThreshold) {
            const double scale = 1.0 / (1.0 + panel.effects.limitStrength * (load - panel.effects.limitThreshold));
            for (double& s : share) {
                s = s * scale;
            }
        }
    }
    KroTripleStruct xyz = KROXyToXyz(panel.blackXy, panel.blackY);
    for (int c = 0; c < 3; ++c) {
        KroXyStruct xy = panel.primary[c];
        if (panel.effects.drift[c].x != 0.0 || panel.effects.drift[c].y != 0.0) {
            const double low = 1.0 - output[c];
            xy = KroXyStruct{xy.x + low * panel.effects.drift[c].x, xy.y + low * panel.effects.drift[c].y};
        }
        const KroTripleStruct primary = KROXyToXyz(xy, panel.peakY[c]);
        xyz.c0 += share[c] * primary.c0;
        xyz.c1 += share[c] * primary.c1;
        xyz.c2 += share[c] * primary.c2;
    }
    return xyz;
}

KroTripleStruct KROVirtualPanelXyy(const KroVirtualPanelStruct& panel, const KroCodeStruct& codes) {
    return KROXyzToXyyOrBlack(KROVirtualPanelXyz(panel, codes), panel.blackXy);
}

void KROVirtualPanelMeasure(const KroVirtualPanelStruct& panel, KroMeasureStruct* measure) {
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        // The nominal 4096 of the top corner set is shown as 4095.
        measure->patch[p] = KROVirtualPanelXyy(panel, KROPatchShownCodes(p));
    }
}
