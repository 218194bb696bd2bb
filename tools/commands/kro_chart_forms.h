// For kro verify and kro simulate (kro_cmd_verify.cpp, kro_cmd_simulate.cpp):
// the chart form of kro verify, a measured chart of any size verified
// against the golden set, and the instrument options of both simulate forms. (The chart
// form of kro simulate, KROCmdSimulateChart, is registered in
// cli/kro_commands.def.)
#ifndef KRO_TOOLS_COMMANDS_KRO_CHART_FORMS_H
#define KRO_TOOLS_COMMANDS_KRO_CHART_FORMS_H

#include <string>

#include "inputs/kro_measured_chart.h"
#include <utility>
#include <vector>

#include "cli/kro_command.h"
#include "colour/kro_figures.h"
#include "panel/kro_instrument.h"
#include "report/kro_report.h"

// The --noise, --seed, --warm-up and --drift options of both forms of kro
// simulate.
extern const KroOptionSpecStruct kKroNoiseOption;
extern const KroOptionSpecStruct kKroSeedOption;
extern const KroOptionSpecStruct kKroWarmUpOption;
extern const KroOptionSpecStruct kKroDriftOption;

// The instrument of those options (KROInstrumentFromOptions): exact without
// --noise. False with `message` naming the option.
bool KROSimulateInstrument(const KroArgsStruct& args, KroInstrumentStruct* instrument,
                           std::string* message);

// The bench of --warm-up and --drift (KROBenchFromOptions): still without
// them. False with `message` naming the option.
bool KROSimulateBench(const KroArgsStruct& args, KroBenchDisturbanceStruct* bench,
                      std::string* message);

// What kro verify writes besides its page: the JSON and CSV files (empty
// for none) and the labels (KEY, VALUE) of --label.
struct KroVerifyOutputsStruct {
    std::string json;
    std::string csv;
    std::vector<std::pair<std::string, std::string>> labels;
};

// The outputs of a verification of either form: checks that none of the
// output paths is an input or another output (before anything is
// written). False with `message` when one is.
bool KROVerifyCheckOutputs(const std::string& goldenPath, const std::string& measuredPath,
                           const std::string& outPath, const KroVerifyOutputsStruct& outputs,
                           std::string* message);

// The metadata of the page and the JSON: the files' names, the tool's
// version, the labels and, of a CGATS measured file, its keywords (all but
// NUMBER_OF_FIELDS and NUMBER_OF_SETS).
KroReportSourcesStruct KROVerifySources(const std::string& goldenPath, const std::string& measuredPath,
                                        const KroVerifyOutputsStruct& outputs);

// Writes the page to `outPath`, the JSON and CSV where asked, and prints
// the summary line; the exit status: 0 when the verdict passes,
// kKroExitVerifyFailed when not, 1 when a write failed.
int KROVerifyWriteAll(const KroVerifyFiguresStruct& figures, const KroReportSourcesStruct& sources,
                      const std::string& outPath, const KroVerifyOutputsStruct& outputs);

// The patches measured through a table, of either form: 4913 measured
// nodes (plain x,y,Y in node order; nodeForm true) or a measured chart
// (CGATS or CSV with a header row), checked as kro verify checks them.
// False with `message` (the file and line) when the file is neither.
bool KROReadVerifyPatches(const std::string& path, std::vector<KroFigurePatchStruct>* patches,
                          bool* nodeForm, std::string* message);

// kro verify of a measured chart (CGATS or CSV with a header row) against
// the golden set, with the report written to `outPath`. Exit status 0 when
// it meets the criteria, kKroExitVerifyFailed when not, 1 on bad input.
// `luminance` gives the white's luminance of a normalised file without
// LUMINANCE_XYZ_CDM2; when none does, a warning says the luminances shown
// are relative (white 100), not cd/m2.
int KROVerifyMeasuredChart(const std::string& goldenPath, const std::string& measuredPath,
                           const std::string& outPath, const KroLimitsStruct& criteria,
                           const KroVerifyOutputsStruct& outputs,
                           const KroLuminanceOptionsStruct& luminance);

#endif  // KRO_TOOLS_COMMANDS_KRO_CHART_FORMS_H
