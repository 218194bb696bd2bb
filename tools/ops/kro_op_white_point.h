// For kro white-point and the Python module's white_point: a table's gray
// nodes rewritten from the diagonal of a row-major 3x3 integer matrix by the
// library's exported operation (KROLutSetWhitePoint of kro_sw.h), through
// the exported record and back (ops/kro_op_table_result.h: codes read
// signed, clamped into 0..4095 with a warning).
#ifndef KRO_TOOLS_OPS_KRO_OP_WHITE_POINT_H
#define KRO_TOOLS_OPS_KRO_OP_WHITE_POINT_H

#include <cstdint>

#include "engine/kro_types.h"
#include "ops/kro_op_table_result.h"

// False (kKroOpFailedInput, "the table or the matrix was rejected") when
// the operation refuses them.
bool KROOpWhitePoint(const KroLutStruct& lut, const int32_t matrix[9], KroTableResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_WHITE_POINT_H
