// The tool's log layer: the library's log lines go to standard error as
// "P/tag: text", and only when --verbose was given.
#include <cstdarg>
#include <cstdio>

#include "cli/kro_cli.h"

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    if (!KROCliVerbose()) {
        return 0;
    }
    static const char kLetters[] = {'V', 'D', 'I', 'W', 'E', 'F'};
    const char letter = (prio >= 2 && prio <= 7) ? kLetters[prio - 2] : '?';
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return std::fprintf(stderr, "%c/%s: %s\n", letter, tag ? tag : "", text);
}
