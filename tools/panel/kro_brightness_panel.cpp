// The virtual panel whose tone and white point follow its brightness.
#include "panel/kro_brightness_panel.h"

#include <cmath>

#include "colour/kro_primaries.h"

// Starts from the example panel, replaces its peak luminances and black, and shifts its gammas and
// shoulders, all from one logarithmic position t.
KroVirtualPanelStruct KROBrightnessPanelAt(double whiteLuminance) {
    KroVirtualPanelStruct panel = KROVirtualPanelExample();
    const double t = std::log10(500.0 / whiteLuminance) / std::log10(500.0 / 2.0);
    const KroXyStruct white = {0.292 + 0.016 * t, 0.305 + 0.014 * t};
    KROPrimaryLuminances(panel.primary, white, whiteLuminance, panel.peakY);
    const double gammaRise[3] = {0.20, 0.28, 0.40};
    const double shoulderKept = 1.0 - (2.0 / 3.0) * t;
    for (int c = 0; c < 3; ++c) {
        panel.tone.gamma[c] += gammaRise[c] * t;
        // Below about 0.126 cd/m² t passes 1.5 and the kept share would turn negative, so it stops
        // at 0.
        panel.tone.shoulder[c] *= shoulderKept > 0.0 ? shoulderKept : 0.0;
    }
    panel.blackY = 0.08 * whiteLuminance / 450.0 + 0.0015;
    return panel;
}
