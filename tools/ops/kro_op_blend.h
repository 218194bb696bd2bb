// For kro blend and the Python module's blend: the table of a setting
// between (or beyond) two tables' settings, by the library's exported
// blend (KROLutInterpolation of kro_sw.h) through the exported record and
// back (ops/kro_op_table_result.h: codes read unsigned, clamped into
// 0..4095 with a warning).
#ifndef KRO_TOOLS_OPS_KRO_OP_BLEND_H
#define KRO_TOOLS_OPS_KRO_OP_BLEND_H

#include "engine/kro_types.h"
#include "ops/kro_op_table_result.h"

// The table of setting `current`, `start` being at setting `a` and `end`
// at `b`. False (kKroOpFailedValue, "positions rejected: A, B and C must
// not be negative and B must exceed A by at least 1e-5") when the
// operation refuses the settings.
bool KROOpBlend(const KroLutStruct& start, const KroLutStruct& end, float a, float b,
                float current, KroTableResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_BLEND_H
