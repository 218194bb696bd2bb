// For kro blend, kro white-point and the Python module's blend and
// white_point: the two exported operations of the library (kro_sw.h) on
// tables, through the exported record and back (engine/kro_record_codes.h).
//
// KROOpBlend: the table of setting `current` between (or beyond) the
// tables `start` at setting `a` and `end` at `b` (KROLutInterpolation).
// KROOpWhitePoint: the table's gray nodes rewritten from the diagonal of a
// row-major 3x3 integer matrix (KROLutSetWhitePoint). The record's codes
// are read back as the operation stores them (the blend's unsigned, the
// white point's signed) and clamped into 0..4095, with a warning "N
// code(s) outside 0..4095 clamped into the range, in M node(s): a, b, ..."
// (the first eight nodes) when any was.
#ifndef KRO_TOOLS_OPS_KRO_OP_BLEND_H
#define KRO_TOOLS_OPS_KRO_OP_BLEND_H

#include <cstdint>
#include <memory>

#include "engine/kro_types.h"
#include "ops/kro_op_result.h"

struct KroTableResultStruct {
    KroOpResultStruct op;
    std::unique_ptr<KroLutStruct> lut;
};

// False (kKroOpFailedValue, "positions rejected: A, B and C must not be
// negative and B must exceed A by at least 1e-5") when the operation
// refuses the settings.
bool KROOpBlend(const KroLutStruct& start, const KroLutStruct& end, float a, float b,
                float current, KroTableResultStruct* result);

// False (kKroOpFailedInput, "the table or the matrix was rejected") when
// the operation refuses them.
bool KROOpWhitePoint(const KroLutStruct& lut, const int32_t matrix[9], KroTableResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_BLEND_H
