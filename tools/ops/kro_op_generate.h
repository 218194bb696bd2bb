// For the front doors (kro generate, the Python module's generate) and the
// batch generation: the generation of one correction table, typed in and
// out.
//
// KROOpGenerate generates the table that makes the measured panel show the
// golden colours with golden white at the target white (the engine's
// KROGenerateCorrection) and gives, besides the table and the engine's
// record, the warnings a user should see, in this order: nodes accepted by
// no solver (they keep their own input codes), nodes whose solved codes
// were clamped into 0..4095, a white found that misses the target white by
// more than 0.002 in x or y (by the panel model), and a golden white that
// is not the target white. The sets are taken as read (a reader checked
// them); `measureName` names the measurement set in the failure.
#ifndef KRO_TOOLS_OPS_KRO_OP_GENERATE_H
#define KRO_TOOLS_OPS_KRO_OP_GENERATE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/kro_correction.h"
#include "engine/kro_types.h"
#include "ops/kro_op_result.h"

struct KroGenerateResultStruct {
    KroOpResultStruct op;
    std::unique_ptr<KroLutStruct> lut;                      // the table
    std::unique_ptr<KroGenerationResultStruct> generation;  // the engine's record
    std::vector<int32_t> unsolved;  // nodes accepted by no solver, ascending
    std::vector<int32_t> clamped;   // nodes whose solved codes were clamped, ascending
    KroTripleStruct whiteShown = {0.0, 0.0, 0.0};  // xyY the table's white shows (panel model)
    bool whiteMissed = false;  // whiteShown misses the target white (the third warning)
    // The counts of the summary: solved, fixed (the black node) and
    // identity-filled nodes.
    int32_t solvedNodes = 0;
    int32_t fixedNodes = 0;
    int32_t filledNodes = 0;
};

// False (kKroOpFailedInput, "MEASURE_NAME: no white of chromaticity (x, y)
// found on this panel", 17 digits) when no white of the target chromaticity
// is found on the panel; the table is then not made.
bool KROOpGenerate(const KroGoldenStruct& golden, const KroMeasureStruct& measure,
                   KroXyStruct targetWhite, const std::string& measureName,
                   KroGenerateResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_GENERATE_H
