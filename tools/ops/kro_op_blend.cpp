// The blend of two tables.
#include "ops/kro_op_blend.h"

#include <memory>

#include "engine/kro_record_codes.h"
#include "kro_sw.h"

// Both tables are copied into the library's record form, blended there at `current`, and the
// blended record is turned back into a table in *result.
bool KROOpBlend(const KroLutStruct& start, const KroLutStruct& end, float a, float b,
                float current, KroTableResultStruct* result) {
    auto startRecord = std::make_unique<KroPointParamStruct>();
    auto endRecord = std::make_unique<KroPointParamStruct>();
    auto outRecord = std::make_unique<KroPointParamStruct>();
    KROLutToRecord(start, startRecord.get());
    KROLutToRecord(end, endRecord.get());
    // Only a return of 0 counts as a blend made; after any other value outRecord is not read and
    // the caller gets false.
    if (KROLutInterpolation(outRecord.get(), startRecord.get(), endRecord.get(), a, b, current) !=
        0) {
        return result->op.Fail(kKroOpFailedValue,
                               "positions rejected: A, B and C must not be negative and B must "
                               "exceed A by at least 1e-5");
    }
    KROOpTableOfRecord(*outRecord, false, result);
    return true;
}
