// For kro verify (kro_cmd_verify.cpp): the chart form of kro verify, a
// measured chart of any size verified against the golden set. (The chart
// form of kro simulate, KROCmdSimulateChart, is registered in
// cli/kro_commands.def.)
#ifndef KRO_TOOLS_COMMANDS_KRO_CHART_FORMS_H
#define KRO_TOOLS_COMMANDS_KRO_CHART_FORMS_H

#include <string>

#include "colour/kro_figures.h"

// kro verify of a measured chart (CGATS or CSV with a header row) against
// the golden set, with the report written to `outPath`. Exit status 0 when
// it meets the criteria, kKroExitVerifyFailed when not, 1 on bad input.
int KROVerifyMeasuredChart(const std::string& goldenPath, const std::string& measuredPath,
                           const std::string& outPath, const KroLimitsStruct& criteria);

#endif  // KRO_TOOLS_COMMANDS_KRO_CHART_FORMS_H
