// For the kro tool's commands and its front door (kro_cli.cpp): the quoting
// of command-line words, the strict parsers of option values, and the options several commands share (--target-white,
// --white-luminance, --chart, --panel), each checked in one place.
#ifndef KRO_TOOLS_CLI_KRO_OPTIONS_H
#define KRO_TOOLS_CLI_KRO_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/kro_command.h"
#include "engine/kro_types.h"
#include "inputs/kro_measured_chart.h"
#include "interchange/kro_charts.h"
#include "panel/kro_virtual_panel.h"

// A word of the command line as messages quote it: in single quotes, as
// given.
std::string KROQuoted(const std::string& text);

// Strict value parsing: the whole text must be read; numbers finite.
// On failure `message` says what is wrong (naming the option) and the
// value is left as it was.
bool KROParseDouble(const std::string& option, const std::string& text, double* value,
                    std::string* message);
bool KROParseFloat(const std::string& option, const std::string& text, float* value,
                   std::string* message);
// Exactly `count` comma-separated numbers (or 32-bit integers).
bool KROParseDoubleList(const std::string& option, const std::string& text, size_t count,
                        std::vector<double>* values, std::string* message);
bool KROParseIntList(const std::string& option, const std::string& text, size_t count,
                     std::vector<int32_t>* values, std::string* message);

// The --target-white option of the commands that generate.
extern const KroOptionSpecStruct kKroTargetWhiteOption;

// The target white of --target-white X,Y, or kKroDefaultTargetWhite without it. False
// with `message` (naming the option) when the text is no chromaticity.
bool KROParseTargetWhite(const KroArgsStruct& args, KroXyStruct* white, std::string* message);

// The --white-luminance option of the commands that read a measurement set:
// a luminance above 0, set into `options`. False with `message` when not.
// --bits 8|10|12 (when given) into `options`: the depth the measurement
// chart was shown at.
bool KROParseBits(const KroArgsStruct& args, KroLuminanceOptionsStruct* options,
                  std::string* message);

// The option of the commands that read the measurement chart.
extern const KroOptionSpecStruct kKroBitsOption;

bool KROParseWhiteLuminance(const std::string& text, KroLuminanceOptionsStruct* options,
                            std::string* message);

// The --chart option: "measure" (KROMeasureChart), "verify" (KROVerifyChart)
// or "refine" (KRORefineChart of the refinement chart's rows). False with
// `message` ("--chart: 'X' is no chart (measure, verify or refine)"),
// `chart` untouched, for another name.
bool KROParseChartOption(const std::string& text, std::vector<KroChartPatchStruct>* chart,
                         std::string* message);

// A panel of the --panel option: a built-in virtual panel, or the ideal
// target display of the bundled golden set.
struct KroPanelChoiceStruct {
    bool ideal;                   // the ideal target display
    KroVirtualPanelStruct panel;  // the virtual panel when not ideal
};

// The --panel option: a name of kKroVirtualPanelNames, or "ideal". False
// with `message` naming the panels when the name is none of them.
bool KROParsePanelOption(const std::string& text, KroPanelChoiceStruct* choice,
                         std::string* message);

#endif  // KRO_TOOLS_CLI_KRO_OPTIONS_H
