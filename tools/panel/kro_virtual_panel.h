// For the kro tool's commands (simulate, example-data, the chart forms), the
// --panel option (cli/kro_options.h), the refinement loop and the tests.
// A virtual panel: a small deterministic physical model of a display, for
// example data, tests and closed-loop checks of a correction table.
//
// Every built-in panel is one row of a table of parameters, evaluated by
// one forward model (KROVirtualPanelXyz). At codes (r, g, b), drive
// v_c = code_c / 4095 (codes clamped into 0..4095):
//   1. crosstalk in the drive: v'_c = v_c + (1 - v_c) sum_d k_cd v_d (the
//      other columns' drive leaking into a channel's within its headroom:
//      black and full drive stay), k = 0 for none;
//   2. the tone curve: t = ((gain v' + 1 - gain)^gamma - (1 - gain)^gamma) / norm,
//      then a highlight shoulder t (1 + s) / (1 + s t);
//   3. a bump: + a (1 - ((v' - centre) / width)^2)^2 within the width of the
//      centre (a = 0: none);
//   4. a knee: above output share `knee`, the output rises at `kneeSlope` of
//      its rate, the curve scaled back to 1 at full drive (knee = 0: none);
//   5. the interaction: channel c's output times (1 - interaction * the sum
//      of the other two outputs) (a shared supply sagging under load);
//   6. the primaries: channel c shows its output times the XYZ of chromaticity
//      primary_c + (1 - t_c) drift_c at luminance peakY_c (drift 0: a fixed
//      chromaticity), peakY from the primaries and the white of the row;
//   7. a power limit: with load = the channels' luminance over the sum of the
//      peakY (0 .. 1), every channel's light times 1 / (1 + strength
//      (load - threshold)) where the load is above the threshold (an
//      emissive panel's limit on the current of the whole patch; strength 0:
//      none);
//   8. the black level (its chromaticity, its luminance) added to it all.
// Steps 1, 3, 4, 6 (drift) and 7 lie outside a model of black + primaries x
// per-channel tone + products of channel outputs + a smooth residual: the
// panels that use them test what a refinement does where its model does not
// describe the panel.
#ifndef KRO_TOOLS_PANEL_KRO_VIRTUAL_PANEL_H
#define KRO_TOOLS_PANEL_KRO_VIRTUAL_PANEL_H

#include "engine/kro_layout.h"
#include "engine/kro_types.h"

// The tone curve of each channel (step 2).
struct KroPanelToneStruct {
    double gain[3];      // ((gain v + 1 - gain)^gamma - (1 - gain)^gamma) / norm
    double gamma[3];
    double shoulder[3];  // highlight roll-off: t (1 + s) / (1 + s t)
};

// The effects outside the separable model (all 0: none).
struct KroPanelEffectsStruct {
    double crosstalk[3][3];  // [c][d]: share of channel d's drive leaking into channel c's
    double bumpHeight[3];    // tone bump: height (share of full output), centre and half
    double bumpCentre[3];    // width, on the drive axis
    double bumpWidth[3];
    double knee[3];          // output share above which the curve flattens
    double kneeSlope[3];     // the rate above the knee, share of the rate below
    KroXyStruct drift[3];    // chromaticity moved by (1 - output) drift at low output
    double limitThreshold;   // power limit: load (0..1) above which light is scaled down
    double limitStrength;    // scale 1 / (1 + strength (load - threshold))
};

struct KroVirtualPanelStruct {
    KroXyStruct primary[3];  // chromaticity of channels 0, 1, 2 at full drive
    double peakY[3];         // luminance of each channel alone at full drive, black excluded
    KroPanelToneStruct tone;
    KroXyStruct blackXy;     // chromaticity of the black level
    double blackY;           // luminance shown at codes (0, 0, 0)
    double interaction;      // share of output a channel loses per fully driven other channel
    KroPanelEffectsStruct effects;
};

// A row of the panel table: the panel's name and one line about it, and its
// parameters with the white the primaries add up to in place of peakY.
struct KroVirtualPanelRowStruct {
    const char* name;
    const char* about;           // one line for the tool's help
    // True when a model of black + primaries x per-channel tone + products
    // of channel outputs + a smooth residual describes the panel and the
    // ideal golden set lies within its gamut: where a refinement is held to
    // its own accuracy; false for the panels built to lie outside either.
    bool inModel;
    KroXyStruct white;           // chromaticity of the channels' full output together
    double whiteY;               // and its luminance, black excluded (before a power limit)
    KroVirtualPanelStruct panel;  // peakY is computed from white and whiteY
};

// The built-in panels by name, in the order the tool lists them: "example",
// "interacting", "low-gamma"; the panels outside the separable model (the
// example panel with one effect each): "drive-chroma", "tone-bump", "knee",
// "power-limit", "crosstalk"; the panels of other gamuts: "wide-gamut"
// (BT.2020 primaries), "narrow-gamut" (primaries inside sRGB's). The names
// of kKroVirtualPanelRows, row by row.
constexpr int32_t kKroVirtualPanelCount = 10;
extern const char* const kKroVirtualPanelNames[kKroVirtualPanelCount];
// The table itself, in the order of kKroVirtualPanelNames.
extern const KroVirtualPanelRowStruct kKroVirtualPanelRows[kKroVirtualPanelCount];

// The panel of a row: its parameters with peakY solved from the primaries
// and the white (KROPrimaryLuminances).
KroVirtualPanelStruct KROVirtualPanelOfRow(const KroVirtualPanelRowStruct& row);

// The panel of that name; false when there is none.
bool KROVirtualPanelByName(const char* name, KroVirtualPanelStruct* panel);

// The example panel: a wide-gamut panel with a bluish native white, about
// 450 at full white (the row "example").
KroVirtualPanelStruct KROVirtualPanelExample();

// A panel whose channels interact strongly: each channel loses 6 % of its
// output per fully driven other channel (the example panel: 1.5 %), so full
// white is about a tenth darker than its parts add up to ("interacting").
KroVirtualPanelStruct KROVirtualPanelInteracting();

// A panel with a low gamma (about 1.8, the channels apart by 0.15), a
// higher black level and a warm native white, about 300 at full white
// ("low-gamma").
KroVirtualPanelStruct KROVirtualPanelLowGamma();

// XYZ and xyY shown at a code triple (codes outside 0..4095 are clamped,
// as the panel's drive cannot go beyond them).
KroTripleStruct KROVirtualPanelXyz(const KroVirtualPanelStruct& panel, const KroCodeStruct& codes);
KroTripleStruct KROVirtualPanelXyy(const KroVirtualPanelStruct& panel, const KroCodeStruct& codes);

// The 104-patch measurement set as a colorimeter reads it off the panel,
// each patch shown at its codes (KROPatchShownCodes: the nominal 4096 shown
// as 4095).
void KROVirtualPanelMeasure(const KroVirtualPanelStruct& panel, KroMeasureStruct* measure);

#endif  // KRO_TOOLS_PANEL_KRO_VIRTUAL_PANEL_H
