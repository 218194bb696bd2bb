// For inputs/ and the layers above it, the tests and fuzz targets: the
// strict readers of the files the engine takes (tables, golden sets,
// measurement sets) and of measured node sets, each checked as its user
// expects.
#ifndef KRO_TOOLS_INPUTS_KRO_SETS_H
#define KRO_TOOLS_INPUTS_KRO_SETS_H

#include <cstdint>
#include <string>

#include "engine/kro_types.h"
#include "inputs/kro_input_error.h"

// The xyY measured (or shown by a virtual panel) at every node, in node
// order: what kro simulate writes and kro verify reads. Not a golden set:
// it is only checked to be finite with luminances not negative.
struct KroNodeSetStruct {
    KroTripleStruct node[kKroNodeCount];
};

// Each reader returns true when the whole file is read and checked. On
// failure `error` names the file, the line and what is wrong, with a hint
// when the line shows a common mistake (a header row, a decimal comma,
// tabs, semicolons); what was read is then partial and must not be used.

// A table: exactly 4913 entries c0,c1,c2, every code in 0..4095.
bool KROInputReadLut(const std::string& path, KroLutStruct* lut, KroInputErrorStruct* error);

// Exactly `count` xyY records x,y,Y (no other check).
bool KROInputReadXyy(const std::string& path, KroTripleStruct* values, int32_t count,
                     KroInputErrorStruct* error);

// The records of a golden set (`count` 4913, `role` "golden") or of a
// measurement set (104, "measure"): KROInputReadXyy, and on failure the hint
// that the file is of another kind (a CGATS file, an ICC profile, a table)
// or holds the other set (--golden and --measure swapped).
bool KROInputReadSetRecords(const std::string& path, KroTripleStruct* values, int32_t count,
                            const char* role, KroInputErrorStruct* error);

// A golden set (4913 records) or a plain measurement set (104 patches),
// checked as the engine expects (KROValidateGoldenSet,
// KROValidateMeasureSet); a file of the other set's count is said to be
// swapped, chromaticities mostly above 1 an XYZ file.
bool KROInputReadGolden(const std::string& path, KroGoldenStruct* golden,
                        KroInputErrorStruct* error);
bool KROInputReadMeasure(const std::string& path, KroMeasureStruct* measure,
                         KroInputErrorStruct* error);

// A measured node set: 4913 records, each x, y and Y finite and Y not
// negative, and the white's Y above 0.
bool KROInputReadNodeSet(const std::string& path, KroNodeSetStruct* set,
                         KroInputErrorStruct* error);

#endif  // KRO_TOOLS_INPUTS_KRO_SETS_H
