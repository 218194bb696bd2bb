// For the commands that run an operation (tools/ops): the files of a
// command checked against each other in one place before anything is
// written, and an operation's notes and error printed as the commands
// print them.
#ifndef KRO_TOOLS_COMMANDS_KRO_OP_OUTPUT_H
#define KRO_TOOLS_COMMANDS_KRO_OP_OUTPUT_H

#include <string>
#include <vector>

#include "cli/kro_output.h"
#include "ops/kro_op_result.h"

// Every output of a command (the option that names it, without dashes,
// and its path; an option not given is left out) against every input and
// against every output before it: false with `message` "--OUT PATH is the
// same file as --OTHER PATH; nothing written" for the first that is. Two
// outputs are the same when their names are equal (whether the file
// exists or not) or they are the same file (KROCliSameFile); an output and
// an input when they are the same file.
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
// "kro <command>: <text>" ("kro <command>: warning: <text>" of a warning).
void KROPrintOpNotes(const char* command, const KroOpResultStruct& result);

// The notes, then the error as "kro <command>: <error>"; the exit status of
// the failure (kKroExitUsage for a bad value, else kKroExitFailure).
int KROFailOp(const char* command, const KroOpResultStruct& result);

#endif  // KRO_TOOLS_COMMANDS_KRO_OP_OUTPUT_H
