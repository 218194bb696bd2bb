// kro version (and kro --version): "kro <version>", the project version the
// tool was built from (KRO_TOOL_VERSION, set by tools/CMakeLists.txt).
#include <cstdio>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"

#ifndef KRO_TOOL_VERSION
#error "KRO_TOOL_VERSION must be defined by the build"
#endif

const KroCommandSpecStruct kKroVersionSpec = {
    "version",
    "Prints \"kro <version>\" on standard output: the version of the project the\n"
    "tool and its library were built from.",
    {}};

const char* KROToolVersion() {
    return KRO_TOOL_VERSION;
}

int KROCmdVersion(const KroArgsStruct&) {
    std::printf("kro %s\n", KROToolVersion());
    return kKroExitOk;
}
