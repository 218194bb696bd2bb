// The exported operations on tables.
#include "ops/kro_op_blend.h"

#include <string>

#include "engine/kro_record_codes.h"
#include "kro_sw.h"

namespace {

// The record's codes as the result's table, with the warning of the codes
// clamped.
void KROTableOfRecord(const KroPointParamStruct& record, bool codesSigned,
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
    if (clamp.nodes.size() > kListed) {
        list += ", ...";
    }
    result->op.Warn(std::to_string(clamp.codes) +
                    " code(s) outside 0..4095 clamped into the range, in " +
                    std::to_string(clamp.nodes.size()) + " node(s): " + list);
}

}  // namespace

bool KROOpBlend(const KroLutStruct& start, const KroLutStruct& end, float a, float b,
                float current, KroTableResultStruct* result) {
    auto startRecord = std::make_unique<KroPointParamStruct>();
    auto endRecord = std::make_unique<KroPointParamStruct>();
    auto outRecord = std::make_unique<KroPointParamStruct>();
    KROLutToRecord(start, startRecord.get());
    KROLutToRecord(end, endRecord.get());
    if (KROLutInterpolation(outRecord.get(), startRecord.get(), endRecord.get(), a, b, current) !=
        0) {
        return result->op.Fail(kKroOpFailedValue,
                               "positions rejected: A, B and C must not be negative and B must "
                               "exceed A by at least 1e-5");
    }
    KROTableOfRecord(*outRecord, false, result);
    return true;
}

bool KROOpWhitePoint(const KroLutStruct& lut, const int32_t matrix[9],
                     KroTableResultStruct* result) {
    auto record = std::make_unique<KroPointParamStruct>();
    KROLutToRecord(lut, record.get());
    if (KROLutSetWhitePoint(record.get(), matrix) != 0) {
        return result->op.Fail(kKroOpFailedInput, "the table or the matrix was rejected");
    }
    KROTableOfRecord(*record, true, result);
    return true;
}
