// For the kro tool's front door (tools/cli), its commands and its tests:
// the exit statuses of a run.
#ifndef KRO_TOOLS_CLI_KRO_EXIT_H
#define KRO_TOOLS_CLI_KRO_EXIT_H

constexpr int kKroExitOk = 0;
constexpr int kKroExitFailure = 1;       // bad input data, or a failed operation
constexpr int kKroExitUsage = 2;         // bad command line
constexpr int kKroExitVerifyFailed = 3;  // kro verify: the panel fails the criteria

#endif  // KRO_TOOLS_CLI_KRO_EXIT_H
