// kro version (and kro --version): "kro <version>", the project version the
// tool was built from (KRO_TOOL_VERSION, set by tools/CMakeLists.txt).
#include <cstdio>

#include "cli/kro_cli.h"

#ifndef KRO_TOOL_VERSION
#error "KRO_TOOL_VERSION must be defined by the build"
#endif

int KROCmdVersion(int argc, char** argv) {
    static const KroCommandSpec kCommand = {
        "version",
        "Prints \"kro <version>\" on standard output: the version of the project the\n"
        "tool and its library were built from.",
        {}};
    KroArgs args;
    const int parsed = KROParseOptions(kCommand, argc, argv, &args);
    if (parsed >= 0) {
        return parsed;
    }
    std::printf("kro %s\n", KRO_TOOL_VERSION);
    return kKroExitOk;
}
