// For kro apply and the Python module's apply: code triples mapped through
// a table by the device's tetrahedral lookup (inputs outside 0..4095
// clamped).
//
// KROOpApplyStream maps the lines of an open input stream (lines c0,c1,c2
// as the table reader takes them: LF, CR LF or CR, a byte-order mark before
// the first skipped, a last line of blanks only no record) onto an open
// output stream, one line out for one line in, as they are read: memory
// stays the same however long the input is. KROOpApplyCodes maps triples
// in memory.
#ifndef KRO_TOOLS_OPS_KRO_OP_APPLY_H
#define KRO_TOOLS_OPS_KRO_OP_APPLY_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/kro_types.h"
#include "ops/kro_op_result.h"

// The longest line taken as one record, its line end not counted: what the
// library's readers take in one read.
constexpr size_t kKroApplyLineMax = 4912;

struct KroApplyResultStruct {
    KroOpResultStruct op;
    int32_t lines = 0;        // lines mapped
    // A write that failed: its 1-based line and errno (0, 0 for none); the
    // lines after it were not written.
    int32_t failedLine = 0;
    int32_t systemError = 0;
};

// False (kKroOpFailedInput, the message naming `inPath`, the line and the
// field) at the first line that is no record, or a read error; what was
// written before it stays written.
bool KROOpApplyStream(const KroLutStruct& lut, std::FILE* in, const std::string& inPath,
                      std::FILE* out, KroApplyResultStruct* result);

// `count` triples of `in` into `out` (the same count; they may not overlap).
void KROOpApplyCodes(const KroLutStruct& lut, const KroCodeStruct* in, int32_t count,
                     KroCodeStruct* out);

#endif  // KRO_TOOLS_OPS_KRO_OP_APPLY_H
