// The virtual panels: the table of built-in panels and the one forward model.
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
// A common tone for the panels of other gamuts: near 2.2, a little shoulder.
constexpr KroPanelToneStruct kNearSrgbTone = {
    {0.99, 0.99, 0.99}, {2.2, 2.15, 2.25}, {0.05, 0.05, 0.05}};

// Each primary's chromaticity at low output moved away from its full-drive
// point (towards the panel's white for red and green, along the blue edge
// for blue), as the leakage of a liquid crystal panel moves it: red by
// (-0.025, +0.010) as its output falls to 0, green by (+0.015, -0.025),
// blue by (+0.004, +0.012).
constexpr KroPanelEffectsStruct kDriveChroma = [] {
    KroPanelEffectsStruct e = {};
    e.drift[0] = KroXyStruct{-0.025, 0.010};
    e.drift[1] = KroXyStruct{0.015, -0.025};
    e.drift[2] = KroXyStruct{0.004, 0.012};
    return e;
}();

// A bump of 1 % of full output in green's tone curve at 45 % drive (half
// width 8 % of the drive): a tone no smooth curve through the 104 patches'
// levels follows.
constexpr KroPanelEffectsStruct kToneBump = [] {
    KroPanelEffectsStruct e = {};
    e.bumpHeight[1] = 0.01;
    e.bumpCentre[1] = 0.45;
    e.bumpWidth[1] = 0.08;
    return e;
}();

// Red's output flattens to 40 % of its rate above 80 % of its output (near
// 91 % drive): a knee near full drive.
constexpr KroPanelEffectsStruct kKnee = [] {
    KroPanelEffectsStruct e = {};
    e.knee[0] = 0.8;
    e.kneeSlope[0] = 0.4;
    return e;
}();

// An emissive panel's power limit: above half the full load, every channel
// is scaled by 1 / (1 + 0.3 (load - 0.5)), so full white shows 87 % of what
// its channels show alone.
constexpr KroPanelEffectsStruct kPowerLimit = [] {
    KroPanelEffectsStruct e = {};
    e.limitThreshold = 0.5;
    e.limitStrength = 0.3;
    return e;
}();

// Strong crosstalk in the drive: each channel's drive takes a share of the
// others' within its headroom (red 4 % of green's and 2 % of blue's, green
// 2 % of red's and 1 % of blue's, blue 3 % of red's and 6 % of green's),
// so a mid gray drives blue about a tenth brighter than blue alone at the
// same code, green a few percent: its tone and colour need all three
// channels re-balanced, while full drive and black stay as they are.
constexpr KroPanelEffectsStruct kCrosstalk = [] {
    KroPanelEffectsStruct e = {};
    e.crosstalk[0][1] = 0.04;
    e.crosstalk[0][2] = 0.02;
    e.crosstalk[1][0] = 0.02;
    e.crosstalk[1][2] = 0.01;
    e.crosstalk[2][0] = 0.03;
    e.crosstalk[2][1] = 0.06;
    return e;
}();

}  // namespace

// Each row: name and about; whether the separable model describes it, the
// white the channels add up to and its luminance; then the panel:
// primaries, peakY (solved from the white), tone; black chromaticity and
// luminance, interaction, effects.
const KroVirtualPanelRowStruct kKroVirtualPanelRows[kKroVirtualPanelCount] = {
    {"example", "the panel of the bundled example data (kro example-data)",
     true, {0.292, 0.305}, 450.0,
     {{{0.675, 0.322}, {0.262, 0.685}, {0.142, 0.055}}, {0.0, 0.0, 0.0}, kExampleTone,
      {0.28, 0.30}, 0.08, 0.015, kNoEffects}},
    {"interacting", "the example panel with strong channel interaction",
     true, {0.292, 0.305}, 450.0,
     {{{0.675, 0.322}, {0.262, 0.685}, {0.142, 0.055}}, {0.0, 0.0, 0.0}, kExampleTone,
      {0.28, 0.30}, 0.08, 0.06, kNoEffects}},
    {"low-gamma", "a panel of gamma about 1.8 with a higher black level",
     true, {0.305, 0.322}, 300.0,
     {{{0.665, 0.325}, {0.275, 0.665}, {0.147, 0.050}}, {0.0, 0.0, 0.0}, kLowGammaTone,
      {0.30, 0.31}, 0.2, 0.02, kNoEffects}},
    {"drive-chroma", "the example panel with primaries whose chromaticity moves with drive",
     false, {0.292, 0.305}, 450.0,
     {{{0.675, 0.322}, {0.262, 0.685}, {0.142, 0.055}}, {0.0, 0.0, 0.0}, kExampleTone,
      {0.28, 0.30}, 0.08, 0.015, kDriveChroma}},
    {"tone-bump", "the example panel with a bump in green's tone curve",
     false, {0.292, 0.305}, 450.0,
     {{{0.675, 0.322}, {0.262, 0.685}, {0.142, 0.055}}, {0.0, 0.0, 0.0}, kExampleTone,
      {0.28, 0.30}, 0.08, 0.015, kToneBump}},
    {"knee", "the example panel with a knee near full drive in red",
     false, {0.292, 0.305}, 450.0,
     {{{0.675, 0.322}, {0.262, 0.685}, {0.142, 0.055}}, {0.0, 0.0, 0.0}, kExampleTone,
      {0.28, 0.30}, 0.08, 0.015, kKnee}},
    {"power-limit", "the example panel dimmed by the whole patch's load (an OLED's limit)",
     false, {0.292, 0.305}, 450.0,
     {{{0.675, 0.322}, {0.262, 0.685}, {0.142, 0.055}}, {0.0, 0.0, 0.0}, kExampleTone,
      {0.28, 0.30}, 0.08, 0.015, kPowerLimit}},
    {"crosstalk", "the example panel with strong crosstalk between the channels' drives",
     false, {0.292, 0.305}, 450.0,
     {{{0.675, 0.322}, {0.262, 0.685}, {0.142, 0.055}}, {0.0, 0.0, 0.0}, kExampleTone,
      {0.28, 0.30}, 0.08, 0.015, kCrosstalk}},
    // BT.2020 primaries: the red on the spectrum locus, its Z about 0; an
    // emissive panel's black of 0.0005 cd/m2.
    {"wide-gamut", "a panel of BT.2020 primaries (a red of Z about 0), near-zero black",
     true, {0.3127, 0.3290}, 600.0,
     {{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}, {0.0, 0.0, 0.0}, kNearSrgbTone,
      {0.3127, 0.3290}, 0.0005, 0.01, kNoEffects}},
    // Primaries well inside sRGB's (an older office panel): many targets of
    // an sRGB golden set lie outside what it can show.
    {"narrow-gamut", "a panel of primaries well inside sRGB's (targets outside its gamut)",
     false, {0.3127, 0.3290}, 250.0,
     {{{0.600, 0.340}, {0.330, 0.550}, {0.160, 0.100}}, {0.0, 0.0, 0.0}, kNearSrgbTone,
      {0.30, 0.31}, 0.25, 0.01, kNoEffects}},
};

const char* const kKroVirtualPanelNames[kKroVirtualPanelCount] = {
    "example",   "interacting", "low-gamma",  "drive-chroma", "tone-bump",
    "knee",      "power-limit", "crosstalk",  "wide-gamut",   "narrow-gamut"};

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
            double leak = 0.0;
            for (int d = 0; d < 3; ++d) {
                if (d != c) {
                    leak = leak + panel.effects.crosstalk[c][d] * drive[d];
                }
            }
            mixed[c] = drive[c] + (1.0 - drive[c]) * leak;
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
