// The panel's gamut on the reports: for the verification and generation
// figures and pages (tools/report), the verification's record
// (ops/kro_op_verify.cpp) and their tests.
//
// From three primaries' chromaticities (the panel's as measured, and the
// target's, the golden set's at full red, green and blue): the coverage of
// sRGB, Display P3 and BT.2020 and the size relative to each, in the CIE
// 1976 u′v′ and the CIE 1931 xy diagrams (colour/kro_gamut_area.h), and
// the panel's coverage of the target's triangle; and the gamut volume of
// each as an additive display (its primaries at full drive add up to its
// white, its black added: colour/kro_gamut_volume.h) in CIELAB against one
// white (the target white at the measured white's luminance, for both, so
// the two volumes compare), or in ITP (ΔE_ITP units, absolute cd/m²) for
// an HDR verification.
#ifndef KRO_REPORT_KRO_REPORT_GAMUT_H
#define KRO_REPORT_KRO_REPORT_GAMUT_H

#include <cstdint>
#include <string>

#include "colour/kro_gamut_area.h"
#include "colour/kro_gamut_volume.h"
#include "engine/kro_types.h"

// One triangle against one reference, in both diagrams.
struct KroGamutCoverageStruct {
    const char* reference;  // "sRGB", "Display P3", "BT.2020", "target"
    KroGamutAreaStruct uv;
    KroGamutAreaStruct xy;
};

// A display as the gamut figures take it: its primaries' chromaticities,
// its white (xyY) and its black (xyY, Y 0 for none), in one luminance unit.
struct KroGamutDisplayStruct {
    KroXyStruct primary[3];
    KroTripleStruct whiteXyy;
    KroTripleStruct blackXyy;
};

constexpr int32_t kKroGamutReferences = 3;  // sRGB, Display P3, BT.2020

struct KroGamutFiguresStruct {
    bool known = false;  // false: no primaries (the page and the record say so)
    KroGamutDisplayStruct panel = {};
    KroGamutDisplayStruct target = {};
    KroGamutCoverageStruct panelCoverage[kKroGamutReferences] = {};
    KroGamutCoverageStruct targetCoverage[kKroGamutReferences] = {};
    KroGamutCoverageStruct panelOfTarget = {};  // the panel against the target's triangle
    // The volumes, `space` kCielab or kItp; `valid` false when either
    // display is none (a white outside its primaries, a black above it).
    KroVolumeSpace space = KroVolumeSpace::kCielab;
    KroGamutVolumeStruct panelVolume = {};
    KroGamutVolumeStruct targetVolume = {};
    double volumeRatio = 0.0;  // panel / target, 0 unless both are valid
};

// The figures of a panel against a target. `labWhite` is the CIELAB white
// (XYZ, the displays' luminance unit), read for kCielab only.
KroGamutFiguresStruct KROGamutFiguresOf(const KroGamutDisplayStruct& panel,
                                        const KroGamutDisplayStruct& target, KroVolumeSpace space,
                                        const KroTripleStruct& labWhite);

// The name of a volume space as the page and the record give it: "CIELAB"
// or "ITP", and its unit "dE*ab^3" or "dE_ITP^3".
const char* KROVolumeSpaceName(KroVolumeSpace space);

// The gamut section of a page: the coverage table (the panel's and the
// target's triangle against each reference, and the panel against the
// target), the volumes and the u′v′ diagram holding the spectrum locus,
// the three reference triangles, the target's and the panel's; `measured`
// the HTML tag of the section's heading (measured, predicted), `panelName`
// what the panel's primaries are ("measured primaries").
std::string KROGamutSection(const KroGamutFiguresStruct& figures, const std::string& measured,
                            const char* panelName);

// The one line of the gamut under a page's verdict: the panel's coverage
// of the three references and of the target in u′v′, and its volume
// against the target's; empty without primaries.
std::string KROGamutLine(const KroGamutFiguresStruct& figures, const char* panelName);

#endif  // KRO_REPORT_KRO_REPORT_GAMUT_H
