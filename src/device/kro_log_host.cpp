// Host log layer: stands in for the Android log on systems without it.
// Each call becomes one line "P/tag: text" on standard error
// (KROLogWriteLine). Tests and the kro tool link their own
// __android_log_print instead of this one.
#include <cstdarg>
#include <cstdio>

#include "device/kro_log.h"
#include "device/kro_log_line.h"

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int result = KROLogWriteLine(stderr, prio, tag, fmt, args);
    va_end(args);
    return result;
}
