// For the kro tool's sources, its tests, fuzz targets and benchmarks.
// The kro tool's framework: the command registry, option parsing, value
// parsing and the file helpers every command shares.
//
// A command is one source file defining `int KROCmdName(int argc, char**
// argv)` (argv[0] is the command's name) and one line in kro_commands.def.
#ifndef KRO_TOOLS_KRO_CLI_H
#define KRO_TOOLS_KRO_CLI_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cli/kro_output.h"
#include "engine/kro_colour.h"
#include "engine/kro_correction.h"
#include "engine/kro_lookup.h"
#include "engine/kro_panel.h"
#include "io/kro_csv.h"
#include "io/kro_file.h"
#include "io/kro_validate.h"

constexpr int kKroExitOk = 0;
constexpr int kKroExitFailure = 1;  // bad input data, or a failed operation
constexpr int kKroExitUsage = 2;    // bad command line

// Runs the tool: `kro [--verbose] <command> [options]`.
int KROCliMain(int argc, char** argv);

// True when --verbose was given: the library's log lines are then shown.
bool KROCliVerbose();

// One option of a command: "--name VALUE".
struct KroOptionSpec {
    const char* name;       // without the leading dashes
    const char* valueName;  // shown in the usage line
    const char* help;
    bool required;
    bool repeatable = false;  // may be given more than once (KroArgs::GetAll)
};

// What a command accepts, for parsing and for its --help.
struct KroCommandSpec {
    const char* name;
    const char* description;  // a paragraph for --help
    std::vector<KroOptionSpec> options;
};

// Option values by name, after parsing.
class KroArgs {
public:
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    const std::string& Get(const std::string& name) const { return values_.at(name); }
    void Set(const std::string& name, const std::string& value) { values_[name] = value; }
    // Every value of an option, in the order given (empty when not given).
    std::vector<std::string> GetAll(const std::string& name) const {
        const auto found = all_.find(name);
        return found == all_.end() ? std::vector<std::string>() : found->second;
    }
    void Add(const std::string& name, const std::string& value) {
        values_.emplace(name, value);
        all_[name].push_back(value);
    }

private:
    std::map<std::string, std::string> values_;
    std::map<std::string, std::vector<std::string>> all_;
};

// Parses argv[1..] ("--name VALUE" or "--name=VALUE", and --help). Returns
// -1 when the command should run; otherwise the exit status to return at
// once (after printing the help, or a usage error on standard error).
int KROParseOptions(const KroCommandSpec& info, int argc, char** argv, KroArgs* args);

// Prints "kro <command>: <message>" as one line on standard error and
// returns `status`.
int KROCliFail(const std::string& command, const std::string& message,
               int status = kKroExitFailure);

// Strict value parsing: the whole text must be read; numbers finite.
// On failure `message` says what is wrong (naming the option).
bool KROParseDouble(const std::string& option, const std::string& text, double* value,
                    std::string* message);
bool KROParseFloat(const std::string& option, const std::string& text, float* value,
                   std::string* message);
bool KROParseDoubleList(const std::string& option, const std::string& text, size_t count,
                        std::vector<double>* values, std::string* message);
bool KROParseIntList(const std::string& option, const std::string& text, size_t count,
                     std::vector<int32_t>* values, std::string* message);

// "<path>: line N: what is wrong" for a failed file operation; a field's
// text is quoted as the reader echoed it (control characters escaped).
std::string KROFileErrorText(const std::string& path, const KroFileErrorStruct& error);

// `text` with control characters and the backslash escaped as the readers
// echo a field ("\t", "\r", "\\", "\xHH"), so that a message stays one line.
std::string KROEscapedText(const std::string& text);

// File helpers; each fills `message` (one line naming the file and the
// line) on failure.
// A table of exactly 4913 entries, every code in 0..4095.
bool KROCliReadLut(const std::string& path, KroLutStruct* lut, std::string* message);
// Exactly `count` xyY records.
bool KROCliReadXyy(const std::string& path, KroTripleStruct* values, int32_t count,
                   std::string* message);
// The writers (KROCliWriteTable and the rest) are in cli/kro_output.h.

// What a failed validation means, naming the set's file and the line of the
// patch or node concerned: "<path>: line N: patch M: ...".
std::string KROMeasureProblemText(const std::string& path, const KroMeasureStruct& measure,
                                  const KroValidationStruct& result);
std::string KROGoldenProblemText(const std::string& path, const KroGoldenStruct& golden,
                                 const KroValidationStruct& result);

// The --target-white option of the commands that generate.
extern const KroOptionSpec kKroTargetWhiteOption;

// The target white of --target-white X,Y, or kKroDefaultTargetWhite without it. False
// with `message` (naming the option) when the text is no chromaticity.
bool KROParseTargetWhite(const KroArgs& args, KroXyStruct* white, std::string* message);

// A golden set (4913 records) or a measurement set (104 patches), read and
// checked against what the engine expects; on failure `message` names the
// file, the line and the problem.
bool KROCliReadGolden(const std::string& path, KroGoldenStruct* golden, std::string* message);
bool KROCliReadMeasure(const std::string& path, KroMeasureStruct* measure,
                       std::string* message);

// The exported record's unsigned codes and the table files' signed codes.
void KROLutToRecord(const KroLutStruct& lut, KroPointParamStruct* record);
// The exported record's codes as a table of 12-bit codes: each code read as
// unsigned (`codesSigned` false, as the blend stores them) or as signed
// 32-bit (true, as the white point stores negative codes) and clamped into
// 0..4095. When a code had to be clamped, prints one warning line on
// standard error for `command`: how many codes, and the first nodes.
void KRORecordToLut(const KroPointParamStruct& record, bool codesSigned, const char* command,
                    KroLutStruct* lut);

#endif  // KRO_TOOLS_KRO_CLI_H
