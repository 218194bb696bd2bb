// For kro golden and the Python module's golden_set: the golden set of an
// ideal display or of an ICC display profile.
//
// Of a display (panel/kro_ideal_display.h): the xyY it shows at each node's
// input codes, with BT.1886's black when `black` is given. Of a profile:
// each node's XYZ through the profile (colour/kro_icc.h), luminances
// normalised to white Y = 1, no component below 0 (a profile's fixed-point
// tables can put a saturated primary's component a hair below 0), black
// (white x, white y, 0); the profile's warning becomes a warning
// "PATH: WARNING". Either set is then checked as the engine expects.
#ifndef KRO_TOOLS_OPS_KRO_OP_GOLDEN_H
#define KRO_TOOLS_OPS_KRO_OP_GOLDEN_H

#include <memory>
#include <string>

#include "engine/kro_types.h"
#include "io/kro_validate.h"
#include "ops/kro_op_result.h"
#include "panel/kro_ideal_display.h"

struct KroGoldenResultStruct {
    KroOpResultStruct op;
    std::unique_ptr<KroGoldenStruct> golden;
    // True when the set was made but fails the engine's checks
    // (`validation` says which): the failure then names the set `name`.
    bool invalid = false;
    KroValidationStruct validation = {};
};

// The panel's black and white luminance for BT.1886 (one unit).
struct KroGoldenBlackStruct {
    double black;
    double white;
};

// False with kKroOpFailedValue and the problem of the luminances
// (KROIdealDisplaySetBlack's, not naming them) when `black` is no pair, or
// kKroOpFailedInput when the set fails the checks.
bool KROOpGoldenOfDisplay(KroIdealDisplayStruct display, const KroGoldenBlackStruct* black,
                          const std::string& name, KroGoldenResultStruct* result);

// False with kKroOpFailedInput ("PATH: PROBLEM") when the profile cannot
// be read or its white has no luminance, or the set fails the checks.
bool KROOpGoldenOfProfile(const std::string& profilePath, const std::string& name,
                          KroGoldenResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_GOLDEN_H
