// For kro patches, the simulate operation (its chart form,
// ops/kro_op_simulate.h) and the Python module: the three patch charts, and
// a chart as the file to put on screen.
//
// KROOpPatches makes the chart of `kind` (interchange/kro_chart_names.h) to
// show at `bits` bits (each code its nearest code of that depth), through
// the table `lut` when given (each patch the table's entry at its node, the
// node kept for the readers to map back), and its text: CSV, or a CGATS
// .ti1 file under the chart's title.
#ifndef KRO_TOOLS_OPS_KRO_OP_PATCHES_H
#define KRO_TOOLS_OPS_KRO_OP_PATCHES_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kro_types.h"
#include "interchange/kro_charts.h"
#include "ops/kro_op_result.h"

// The chart of a kind: the measurement chart, the verification chart, or
// the refinement chart of the refinement's rows (refine/kro_refine_chart.h).
std::vector<KroChartPatchStruct> KROOpChart(int32_t kind);

struct KroPatchesResultStruct {
    KroOpResultStruct op;
    std::vector<KroChartPatchStruct> chart;  // the codes to show, patch by patch
    std::string text;                        // the chart file's contents
};

// Whether the options go together, before any file is read: false
// (kKroOpFailedValue) for the measurement chart at fewer than 12 bits or
// through a table, or the refinement chart at fewer than 12 bits.
bool KROOpPatchesOptions(int32_t kind, int32_t bits, bool throughTable, KroOpResultStruct* result);

// False as KROOpPatchesOptions.
bool KROOpPatches(int32_t kind, int32_t bits, const KroLutStruct* lut, bool ti1,
                  KroPatchesResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_PATCHES_H
