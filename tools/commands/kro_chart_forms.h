// For the kro tool's sources, its tests, fuzz targets and benchmarks.
// The chart forms of kro simulate and kro verify: a patch chart measured on
// a virtual panel as an instrument would, and a measured chart of any size
// verified against the golden set.
#ifndef KRO_TOOLS_KRO_CHART_FORMS_H
#define KRO_TOOLS_KRO_CHART_FORMS_H

#include <string>

#include "cli/kro_cli.h"
#include "colour/kro_figures.h"
#include "panel/kro_instrument.h"

// True when the command line asks for a chart (--chart given).
bool KROChartRequested(int argc, char** argv);

// The --noise and --seed options of both forms of kro simulate.
extern const KroOptionSpec kKroNoiseOption;
extern const KroOptionSpec kKroSeedOption;

// The instrument of those options (KROInstrumentFromOptions): exact without
// --noise. False with `message` naming the option.
bool KROSimulateInstrument(const KroArgs& args, KroInstrumentStruct* instrument,
                           std::string* message);

// kro simulate --chart measure|verify|refine: argv[0] is the command's name.
int KROCmdSimulateChart(int argc, char** argv);

// kro verify of a measured chart (CGATS or CSV with a header row) against
// the golden set, with the report written to `outPath`. Exit status 0 when
// it meets the criteria, 3 when not, 1 on bad input.
int KROVerifyMeasuredChart(const std::string& goldenPath, const std::string& measuredPath,
                           const std::string& outPath, const KroLimitsStruct& criteria);

#endif  // KRO_TOOLS_KRO_CHART_FORMS_H
