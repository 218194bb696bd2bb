// For the kro tool's front door and outputs (tools/cli) and, through
// cli/kro_command.h, its commands: the exit statuses of a run.
#ifndef KRO_TOOLS_CLI_KRO_EXIT_H
#define KRO_TOOLS_CLI_KRO_EXIT_H

constexpr int kKroExitOk = 0;
constexpr int kKroExitFailure = 1;       // bad input data, or a failed operation
constexpr int kKroExitUsage = 2;         // bad command line
constexpr int kKroExitVerifyFailed = 3;  // kro verify: the panel fails the criteria

#endif  // KRO_TOOLS_CLI_KRO_EXIT_H
