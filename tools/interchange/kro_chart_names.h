// For the operations that make or measure a patch chart (patches, the chart
// form of simulate) and the front doors that name one (--chart, the Python
// module's chart=): the three charts by name.
//
// "measure" is the measurement chart (KROMeasureChart), "verify" the
// verification chart (KROVerifyChart), "refine" the refinement chart
// (KRORefineChart of the refinement's rows; the operations make it, as the
// rows are the refinement's).
#ifndef KRO_TOOLS_INTERCHANGE_KRO_CHART_NAMES_H
#define KRO_TOOLS_INTERCHANGE_KRO_CHART_NAMES_H

#include <cstdint>
#include <string>

constexpr int32_t kKroChartMeasure = 0;
constexpr int32_t kKroChartVerify = 1;
constexpr int32_t kKroChartRefine = 2;

// The chart of `name`. False with `problem` ("'NAME' is no chart (measure,
// verify or refine)"), `kind` untouched, for another name.
bool KROChartKindByName(const std::string& name, int32_t* kind, std::string* problem);

// The name of a chart kind: "measure", "verify" or "refine".
const char* KROChartName(int32_t kind);

#endif  // KRO_TOOLS_INTERCHANGE_KRO_CHART_NAMES_H
