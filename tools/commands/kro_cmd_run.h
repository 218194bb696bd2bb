// For the kro commands: the steps every command takes around its operation
// (tools/ops), written once. A command parses its options, checks its
// files (every output against every input and every other output, before
// anything is read or written) and reads the inputs, each step failing
// with its message ("read -> check -> fail"); it calls the operation,
// prints the operation's notes and warnings, and writes the outputs.
#ifndef KRO_TOOLS_COMMANDS_KRO_CMD_RUN_H
#define KRO_TOOLS_COMMANDS_KRO_CMD_RUN_H

#include <initializer_list>
#include <string>
#include <vector>

#include "cli/kro_command.h"
#include "cli/kro_output.h"
#include "engine/kro_types.h"
#include "inputs/kro_measured_chart.h"
#include "inputs/kro_repeats.h"
#include "ops/kro_op_result.h"

// Every output of a command (the option that names it, without dashes,
// and its path; an option not given is left out or has an empty path)
// against every input and against every output before it: false with
// `message` "--OUT PATH is the same file as --OTHER PATH; nothing written"
// for the first that is. Two outputs are the same when their names are
// equal (whether the file exists or not) or they are the same file
// (KROCliSameFile); an output and an input when they are the same file.
bool KROCheckCommandFiles(const std::vector<KroCliInputStruct>& inputs,
                          const std::vector<KroCliInputStruct>& outputs, std::string* message);

// Inputs of which each must be a file of its own (the charts of one
// refinement, whose readings would otherwise be counted twice): false with
// `message` "--B PATH is the same file as --A PATH: <why>" for the first
// one that has the same name as one before it or is the same file by
// another path (KROCliSameFile).
bool KROCheckDistinctInputs(const std::vector<KroCliInputStruct>& inputs, const char* why,
                            std::string* message);

// Prints the notes of `result` on standard error in their order, each as
// "kro COMMAND: TEXT" (KROOpNoteText: "kro COMMAND: warning: TEXT" of a
// warning).
void KROCmdPrintNotes(const char* command, const KroOpResultStruct& result);

// The note on the repeated readings of `path` averaged, and a warning per
// patch whose readings spread too far (KRORepeatLines), printed as notes;
// nothing when no reading was repeated.
void KROCmdPrintRepeats(const char* command, const std::string& path,
                        const KroRepeatSummaryStruct& summary);

// The end of a failed operation: its notes, then its error with `suffix`
// ("kro COMMAND: ERROR SUFFIX"); the exit status kKroExitUsage for a bad
// option value (kKroOpFailedValue), else kKroExitFailure.
int KROCmdOpFailed(const char* command, const KroOpResultStruct& result,
                   const std::string& suffix = std::string());

// The steps of one command's run. Each returns true when done; else it has
// printed "kro COMMAND: MESSAGE" and set `status` (kKroExitFailure), which
// the command returns.
struct KroCmdRunStruct {
    const char* command;
    int status = kKroExitOk;

    // Prints the failure and returns false.
    bool Fail(const std::string& message, int exitStatus = kKroExitFailure);
    // The command's files (KROCheckCommandFiles).
    bool CheckFiles(const std::vector<KroCliInputStruct>& inputs,
                    const std::vector<KroCliInputStruct>& outputs);
    // A command of one output: the output `outPath` of option `outOption`
    // against the inputs (KROCheckCommandFiles).
    bool CheckOutput(const char* outOption, const std::string& outPath,
                     std::initializer_list<KroCliInputStruct> inputs);
    // A table file, a golden set.
    bool ReadLut(const std::string& path, KroLutStruct* lut);
    bool ReadGolden(const std::string& path, KroGoldenStruct* golden);
    // A measurement set from any measurement file (KROReadMeasurementFile),
    // with the note and warnings of its repeated readings printed.
    bool ReadMeasurement(const std::string& path, const KroLuminanceOptionsStruct& luminance,
                         KroMeasureStruct* measure);
    // Whole outputs (KROCliWriteTable, KROCliWriteXyy, KROCliWriteText).
    bool WriteTable(const std::string& path, const KroLutStruct& lut);
    bool WriteXyy(const std::string& path, const KroTripleStruct* values, int32_t count);
    bool WriteText(const std::string& path, const std::string& text);
};

#endif  // KRO_TOOLS_COMMANDS_KRO_CMD_RUN_H
