// For the kro tool's front door (kro_cli.cpp) and every command's source:
// the option spec and the run function of every command and second form in
// kro_commands.def, declared once from it, so that a command's definitions
// and the registry's rows meet.
#ifndef KRO_TOOLS_CLI_KRO_COMMANDS_H
#define KRO_TOOLS_CLI_KRO_COMMANDS_H

#include "cli/kro_command.h"

#define KRO_COMMAND(name, summary, spec, run) \
    extern const KroCommandSpecStruct spec;   \
    int run(const KroArgsStruct& args);
#define KRO_COMMAND_WITH_MODE(name, summary, spec, run, option, modeSpec, modeRun) \
    KRO_COMMAND(name, summary, spec, run)                                         \
    KRO_COMMAND(name, summary, modeSpec, modeRun)
#include "cli/kro_commands.def"
#undef KRO_COMMAND
#undef KRO_COMMAND_WITH_MODE

#endif  // KRO_TOOLS_CLI_KRO_COMMANDS_H
