// For the kro tool's entry (kro_main.cpp) and its log layer
// (kro_log_tool.cpp): the front door of the tool, which finds the command in the
// registry (kro_commands.def), parses its options and runs it.
#ifndef KRO_TOOLS_CLI_KRO_CLI_H
#define KRO_TOOLS_CLI_KRO_CLI_H

// Runs the tool: `kro [--verbose] <command> [options]`. Returns the exit
// status (cli/kro_exit.h); standard output is not yet finished
// (KROCliFinishStandardOutput does that).
int KROCliMain(int argc, char** argv);

// True when --verbose was given: the library's log lines are then shown.
bool KROCliVerbose();

#endif  // KRO_TOOLS_CLI_KRO_CLI_H
