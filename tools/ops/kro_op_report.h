// For the commands (kro report): the generation report as an operation.
// From typed inputs (the golden set, the measurement set, the table, the
// target white, and optionally the table it was refined from and the
// patches measured through it) to the report's figures, its page and the
// lines that sum it up.
#ifndef KRO_TOOLS_OPS_KRO_OP_REPORT_H
#define KRO_TOOLS_OPS_KRO_OP_REPORT_H

#include <string>
#include <vector>

#include "colour/kro_figures.h"
#include "engine/kro_types.h"
#include "ops/kro_op_result.h"
#include "report/kro_report.h"

struct KroReportInputStruct {
    const KroGoldenStruct* golden = nullptr;
    const KroMeasureStruct* measure = nullptr;
    const KroLutStruct* lut = nullptr;
    KroXyStruct white = {0.0, 0.0};
    // The names the page shows (golden, measure, lut).
    KroReportSourcesStruct sources;
    // The table `lut` was refined from (null for none) and its name.
    const KroLutStruct* refinedFrom = nullptr;
    std::string refinedFromName;
    // What was measured through `lut` (measuredKnown): the 4913 nodes
    // (measuredNodeForm) or a chart's checked patches, and their file's
    // name. The page's verdict is then the measured one (at the
    // recommended and the nominal limits for the nodes, at the
    // recommended alone for a chart).
    bool measuredKnown = false;
    bool measuredNodeForm = false;
    std::vector<KroFigurePatchStruct> measuredPatches;
    std::string measuredName;
};

struct KroReportResultStruct {
    KroOpResultStruct result;
    KroGenerationFiguresStruct figures;
    std::string page;
    // The lines that sum the report up, in order: the white level and the
    // predicted figures; with measured patches their verification's line;
    // with a table refined from, how many nodes it changed. A warning
    // names a table that differs from a fresh generation of the inputs.
    std::vector<std::string> lines;
};

// Makes the report. False with result.result's error (kKroOpFailedInput)
// when the inputs yield no generation ("<measure>: <why>; nothing
// written") or the measured patches hold no white of Y above 0.
bool KROOpReport(const KroReportInputStruct& input, KroReportResultStruct* result);

#endif  // KRO_TOOLS_OPS_KRO_OP_REPORT_H
