// For the kro tool's commands and its front door (kro_cli.cpp): the quoting
// of command-line words and the turning of option values from text into
// values. The text is read here (numbers by the library's one strict
// reader, KROParseDecimalField and KROParseIntegerField of io/kro_csv.h);
// what a value may be is the rule of the layer that owns it: a white
// luminance and a chart's depth (inputs/kro_luminance.h), a chromaticity
// (colour/kro_chromaticity.h), a panel (panel/kro_panel_choice.h), a chart
// (interchange/kro_chart_names.h). Each message names the option.
#ifndef KRO_TOOLS_CLI_KRO_OPTIONS_H
#define KRO_TOOLS_CLI_KRO_OPTIONS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/kro_command.h"
#include "colour/kro_figures.h"
#include "engine/kro_types.h"
#include "inputs/kro_measured_chart.h"
#include "panel/kro_panel_choice.h"

// A word of the command line as messages quote it: in single quotes, as
// given.
std::string KROQuoted(const std::string& text);

// Strict value parsing: the whole text, less surrounding blanks and tabs,
// one finite decimal number (KROParseDecimalField); for a float, the float
// nearest to that number, refused when that is beyond the float range. On
// failure `message` ("--OPTION: 'TEXT' is not a finite number") and the
// value is left as it was.
bool KROParseDouble(const std::string& option, const std::string& text, double* value,
                    std::string* message);
bool KROParseFloat(const std::string& option, const std::string& text, float* value,
                   std::string* message);
// Exactly `count` comma-separated numbers (or 32-bit integers,
// KROParseIntegerField).
bool KROParseDoubleList(const std::string& option, const std::string& text, size_t count,
                        std::vector<double>* values, std::string* message);
bool KROParseIntList(const std::string& option, const std::string& text, size_t count,
                     std::vector<int32_t>* values, std::string* message);

// The --target-white option of the commands that generate.
extern const KroOptionSpecStruct kKroTargetWhiteOption;

// The target white of --target-white X,Y (or d65: 0.3127,0.3290; d50:
// 0.3457,0.3585), or kKroDefaultTargetWhite without it. False
// with `message` (naming the option) when the text is no chromaticity.
bool KROParseTargetWhite(const KroArgsStruct& args, KroXyStruct* white, std::string* message);

// The --white-luminance option of the commands that read a measurement set
// ("white's luminance of values normalised to white Y = 100"), and the same
// option with a help of its own; its value (a luminance, KROIsWhiteLuminance)
// is read by KROParseMeasurementOptions.
// (Constant-initialised, so the option specs of every file may copy it.)
constexpr KroOptionSpecStruct KROWhiteLuminanceOptionSaying(const char* help) {
    return {"white-luminance", "CDM2", help, false};
}
extern const KroOptionSpecStruct kKroWhiteLuminanceOption;

// The option of the commands that read the measurement chart.
extern const KroOptionSpecStruct kKroBitsOption;

// --bits 8|10|12 (when given) into `options`: the depth the measurement
// chart was shown at.
bool KROParseBits(const KroArgsStruct& args, KroLuminanceOptionsStruct* options,
                  std::string* message);

// The options of the commands that read a measurement set, in their order:
// --target-white (into `white`, when not null), --white-luminance and
// --bits (into `luminance`), each when given. False with the message of
// the first that is wrong.
bool KROParseMeasurementOptions(const KroArgsStruct& args, KroXyStruct* white,
                                KroLuminanceOptionsStruct* luminance, std::string* message);

// The --chart option: the kind of the chart of that name
// (interchange/kro_chart_names.h). False with `message` ("--chart: 'X' is
// no chart (measure, verify or refine)"), `kind` untouched, for another
// name.
bool KROParseChartKind(const std::string& text, int32_t* kind, std::string* message);

// The --panel option: a built-in panel by name (KROPanelChoiceByName).
// False with `message` naming the panels when the name is none of them.
bool KROParsePanelOption(const std::string& text, KroPanelChoiceStruct* choice,
                         std::string* message);

// --label KEY=VALUE, once or more (every value in order): a key of letters,
// digits and _, then '=', then any text on one line; into `labels` as
// (KEY, VALUE). False with `message` ("--label: ...") for the first that is
// not.
bool KROParseLabels(const std::vector<std::string>& given,
                    std::vector<std::pair<std::string, std::string>>* labels, std::string* message);

// --criteria AVG,MAX,WHITE: three limits (CIEDE2000, or the metric's), none
// negative. False with `message` ("--criteria: ...") otherwise.
bool KROParseCriteria(const std::string& text, KroLimitsStruct* limits, std::string* message);

#endif  // KRO_TOOLS_CLI_KRO_OPTIONS_H
