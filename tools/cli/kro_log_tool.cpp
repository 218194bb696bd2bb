// The tool's log layer: the library's log lines go to standard error in the
// host log layer's form ("P/tag: text", KROLogWriteLine), and only when
// --verbose was given.
#include <cstdarg>
#include <cstdio>

#include "cli/kro_cli.h"
#include "device/kro_log.h"
#include "device/kro_log_line.h"

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    if (!KROCliVerbose()) {
        return 0;
    }
    va_list args;
    va_start(args, fmt);
    const int result = KROLogWriteLine(stderr, prio, tag, fmt, args);
    va_end(args);
    return result;
}
