// Host log layer: stands in for the Android log on systems without it.
// Each call becomes one line "P/tag: text" on standard error, P being the
// priority letter (V, D, I, W, E, F for priorities 2 to 7). Tests and the
// kro tool link their own __android_log_print instead of this one.
#include <cstdarg>
#include <cstdio>

#include "device/kro_device.h"

namespace {

char KROLogPriorityLetter(int prio) {
    static const char kLetters[] = {'V', 'D', 'I', 'W', 'E', 'F'};
    if (prio < 2 || prio > 7) {
        return '?';
    }
    return kLetters[prio - 2];
}

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // One fprintf per line, so lines of concurrent callers do not interleave.
    return std::fprintf(stderr, "%c/%s: %s\n", KROLogPriorityLetter(prio), tag ? tag : "", text);
}
