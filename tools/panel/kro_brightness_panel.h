// For kro blend-check and its tests: a virtual panel whose tone and white
// point change with its brightness, as a phone's panel does when its
// brightness moves from the peak to a few cd/m² (drive current, PWM and
// the driver's gamma taps all move with it).
//
// The panel at brightness L (its full white, uncorrected, in cd/m²) is the
// example panel (panel/kro_virtual_panel.h) with, for
// t = log10(500 / L) / log10(500 / 2) (0 at 500 cd/m², 1 at 2 cd/m²,
// beyond either end as the formula gives it):
//   - the native white moved from (0.292, 0.305) by (+0.016 t, +0.014 t)
//     (warmer and greener when dim), the primaries' luminances those that
//     add up to that white at luminance L;
//   - each channel's gamma raised by 0.20 t, 0.28 t and 0.40 t (the dim
//     tone darker in the shadows, blue most);
//   - the highlight shoulders falling to a third of theirs at 2 cd/m²;
//   - a black of 0.08 L / 450 + 0.0015 cd/m² (the leak scales with the
//     drive, a floor of reflection does not).
#ifndef KRO_TOOLS_PANEL_KRO_BRIGHTNESS_PANEL_H
#define KRO_TOOLS_PANEL_KRO_BRIGHTNESS_PANEL_H

#include "panel/kro_virtual_panel.h"

// The brightness panel's name as blend-check's --panel takes it.
constexpr const char* kKroBrightnessPanelName = "brightness";

// The panel at brightness `whiteLuminance` (cd/m², above 0).
KroVirtualPanelStruct KROBrightnessPanelAt(double whiteLuminance);

#endif  // KRO_TOOLS_PANEL_KRO_BRIGHTNESS_PANEL_H
