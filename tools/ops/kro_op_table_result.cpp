// The exported record's codes as an operation's table.
#include "ops/kro_op_table_result.h"

#include <string>

#include "engine/kro_record_codes.h"

// Turns an exported record into a table the result owns and sums up the codes that had to be
// clamped in one warning. Clamping is not reported as a failure, and a record without it adds no
// note.
void KROOpTableOfRecord(const KroPointParamStruct& record, bool codesSigned,
                        KroTableResultStruct* result) {
    constexpr size_t kListed = 8;
    result->lut = std::make_unique<KroLutStruct>();
    const KroRecordClampStruct clamp = KRORecordToLut(record, codesSigned, result->lut.get());
    if (clamp.codes == 0) {
        return;
    }
    std::string list;
    for (size_t k = 0; k < clamp.nodes.size() && k < kListed; ++k) {
        list += (k > 0 ? ", " : "") + std::to_string(clamp.nodes[k]);
    }
    // Eight nodes are listed in full; nine give the first eight and ", ...".
    if (clamp.nodes.size() > kListed) {
        list += ", ...";
    }
    result->op.Warn(std::to_string(clamp.codes) +
                    " code(s) outside 0..4095 clamped into the range, in " +
                    std::to_string(clamp.nodes.size()) + " node(s): " + list);
}
