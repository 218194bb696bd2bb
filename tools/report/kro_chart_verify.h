// For report/ and the layers above it (the verification operation, kro
// report's measured chart) and the tests.
// The patches of a measured chart of any number of patches, checked, for
// the verification of the chart against the golden set (KROVerifyFiguresOf
// of report/kro_report.h: a patch at a node's codes is compared with the
// node's golden target, a patch between nodes with the tetrahedral
// interpolation of the golden XYZ of its cell).
#ifndef KRO_TOOLS_REPORT_KRO_CHART_VERIFY_H
#define KRO_TOOLS_REPORT_KRO_CHART_VERIFY_H

#include <string>
#include <vector>

#include "colour/kro_figures.h"
#include "inputs/kro_measured_chart.h"

// The patches of a measured chart in the file's order: each one's codes,
// node (-1 between nodes) and measured xyY; targets and differences not yet
// set. False with `error` (the patch's file and line, or `path` alone)
// when a measured colour is not finite or has a negative Y, the chart holds
// no white patch (codes 4095, 4095, 4095), or the first white's Y is not
// above 0; `patches` is then left as it was.
bool KROChartVerifyPatchesOf(const std::vector<KroMeasuredPatchStruct>& measured,
                             const std::string& path, std::vector<KroFigurePatchStruct>* patches,
                             KroInputErrorStruct* error);

#endif  // KRO_TOOLS_REPORT_KRO_CHART_VERIFY_H
