// For the kro tool's commands (simulate, example-data, the chart forms), the
// --panel option (cli/kro_options.h), the refinement loop and the tests.
// A virtual panel: a small deterministic physical model of a display, for
// example data, tests and closed-loop checks of a correction table.
//
// The model: three primaries of fixed chromaticity, each with a tone curve
// that is not a pure power law (offset-gain-gamma with a small offset near
// black and a soft highlight shoulder), a black level that adds to every
// colour, and a slight interaction: each channel loses a little output
// while the others are driven (a shared supply sagging under load).
#ifndef KRO_TOOLS_PANEL_KRO_VIRTUAL_PANEL_H
#define KRO_TOOLS_PANEL_KRO_VIRTUAL_PANEL_H

#include "engine/kro_layout.h"
#include "engine/kro_types.h"

struct KroVirtualPanelStruct {
    KroXyStruct primary[3];  // chromaticity of channels 0, 1, 2 at full drive
    double peakY[3];         // luminance of each channel alone at full drive, black excluded
    double gain[3];          // tone curve: ((gain v + 1 - gain)^gamma - (1 - gain)^gamma) / norm
    double gamma[3];
    double shoulder[3];      // highlight roll-off: t (1 + s) / (1 + s t)
    KroXyStruct blackXy;     // chromaticity of the black level
    double blackY;           // luminance shown at codes (0, 0, 0)
    double interaction;      // share of output a channel loses per fully driven other channel
};

// The example panel: a wide-gamut panel with a bluish native white, about
// 450 at full white.
KroVirtualPanelStruct KROVirtualPanelExample();

// A panel whose channels interact strongly: each channel loses 6 % of its
// output per fully driven other channel (the example panel: 1.5 %), so full
// white is about a tenth darker than its parts add up to.
KroVirtualPanelStruct KROVirtualPanelInteracting();

// A panel with a low gamma (about 1.8, the channels apart by 0.15), a
// higher black level and a warm native white, about 300 at full white.
KroVirtualPanelStruct KROVirtualPanelLowGamma();

// The built-in panels by name, in the order the tool lists them: "example",
// "interacting", "low-gamma".
constexpr int32_t kKroVirtualPanelCount = 3;
extern const char* const kKroVirtualPanelNames[kKroVirtualPanelCount];
// The panel of that name; false when there is none.
bool KROVirtualPanelByName(const char* name, KroVirtualPanelStruct* panel);

// XYZ and xyY shown at a code triple (codes outside 0..4095 are clamped,
// as the panel's drive cannot go beyond them).
KroTripleStruct KROVirtualPanelXyz(const KroVirtualPanelStruct& panel, const KroCodeStruct& codes);
KroTripleStruct KROVirtualPanelXyy(const KroVirtualPanelStruct& panel, const KroCodeStruct& codes);

// The 104-patch measurement set as a colorimeter reads it off the panel,
// each patch shown at its codes (KROPatchShownCodes: the nominal 4096 shown
// as 4095).
void KROVirtualPanelMeasure(const KroVirtualPanelStruct& panel, KroMeasureStruct* measure);

#endif  // KRO_TOOLS_PANEL_KRO_VIRTUAL_PANEL_H
