// For the operations that hand a table through the library's exported
// operations (blend, white point): their result, and the exported record's
// codes made the result's table (engine/kro_record_codes.h) with the warning
// of the codes clamped.
#ifndef KRO_TOOLS_OPS_KRO_OP_TABLE_RESULT_H
#define KRO_TOOLS_OPS_KRO_OP_TABLE_RESULT_H

#include <memory>

#include "engine/kro_types.h"
#include "kro_sw.h"
#include "ops/kro_op_result.h"

struct KroTableResultStruct {
    KroOpResultStruct op;
    std::unique_ptr<KroLutStruct> lut;
};

// The record's codes, read as unsigned (`codesSigned` false, as the blend
// stores them) or as signed 32-bit (true, as the white point stores
// negative codes) and clamped into 0..4095, as `result`'s table; when any
// was clamped, the warning "N code(s) outside 0..4095 clamped into the
// range, in M node(s): a, b, ..." (the first eight nodes, "..." when more).
void KROOpTableOfRecord(const KroPointParamStruct& record, bool codesSigned,
                        KroTableResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_TABLE_RESULT_H
