// For kro import: a 3D look-up table of another tool back into a table.
//
// The grid read from a .cube or .3dl file (interchange/kro_interchange.h)
// sampled at the 17 nodes by tetrahedral interpolation (exactly for sizes
// 33, 65 and 129; size 17 gives the entries themselves), with the largest
// difference, in codes, between the file's entries and the table
// interpolated at the file's points.
#ifndef KRO_TOOLS_OPS_KRO_OP_IMPORT_H
#define KRO_TOOLS_OPS_KRO_OP_IMPORT_H

#include <memory>

#include "engine/kro_types.h"
#include "interchange/kro_grid.h"
#include "ops/kro_op_result.h"

struct KroImportResultStruct {
    KroOpResultStruct op;
    std::unique_ptr<KroLutStruct> lut;
    double largest = 0.0;  // the largest difference from the file's entries
};

void KROOpImport(const KroGridStruct& grid, KroImportResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_IMPORT_H
