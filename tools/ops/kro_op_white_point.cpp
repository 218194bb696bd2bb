// A table's gray axis from a white correction matrix.
#include "ops/kro_op_white_point.h"

#include <memory>

#include "engine/kro_record_codes.h"
#include "kro_sw.h"

// Copies the table into the library's exported record and lets KROLutSetWhitePoint change that
// copy, so `lut` stays untouched; the codes are then read as signed, because negative ones can
// occur.
bool KROOpWhitePoint(const KroLutStruct& lut, const int32_t matrix[9],
                     KroTableResultStruct* result) {
    auto record = std::make_unique<KroPointParamStruct>();
    KROLutToRecord(lut, record.get());
    if (KROLutSetWhitePoint(record.get(), matrix) != 0) {
        return result->op.Fail(kKroOpFailedInput, "the table or the matrix was rejected");
    }
    KROOpTableOfRecord(*record, true, result);
    return true;
}
