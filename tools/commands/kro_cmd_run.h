// For the kro commands that run an operation (tools/ops): the steps every
// such command takes around it, written once. A command parses its options,
// checks its outputs against its inputs and reads the inputs (each step
// failing with its message: "read -> check -> fail"), calls the operation,
// prints the operation's notes and warnings, and writes the outputs.
#ifndef KRO_TOOLS_COMMANDS_KRO_CMD_RUN_H
#define KRO_TOOLS_COMMANDS_KRO_CMD_RUN_H

#include <initializer_list>
#include <string>

#include "cli/kro_command.h"
#include "cli/kro_output.h"
#include "engine/kro_types.h"
#include "inputs/kro_measured_chart.h"
#include "ops/kro_op_result.h"

// Prints the notes of `result` on standard error in their order: a note as
// "kro COMMAND: TEXT", a warning as "kro COMMAND: warning: TEXT".
void KROCmdPrintNotes(const char* command, const KroOpResultStruct& result);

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
    // The output `outPath` of option `outOption` is none of the inputs
    // (KROCliCheckOutput).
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
