// The host's form of a log line: for src/device/kro_log_host.cpp and the kro tool's log layer.
//
// Where there is no Android log, a log call becomes one line "P/tag: text"
// on a stream, P being the priority's letter. The host log layer writes
// every line so; the tool's layer writes the same lines, but only when asked
// to. Inline, so that a program that replaces the host log layer can write
// its lines without pulling that layer in.
#ifndef KRO_DEVICE_KRO_LOG_LINE_H
#define KRO_DEVICE_KRO_LOG_LINE_H

#include <cstdarg>
#include <cstdio>

// The letter of a log priority: V, D, I, W, E, F for priorities 2 to 7;
// '?' for any other.
inline char KROLogPriorityLetter(int prio) {
    static const char kLetters[] = {'V', 'D', 'I', 'W', 'E', 'F'};
    return (prio >= 2 && prio <= 7) ? kLetters[prio - 2] : '?';
}

// Writes one line "P/tag: text\n" to `stream`, the text formatted from
// `fmt` and `args` and cut to 1023 bytes; a null tag is written as "".
// Returns what fprintf returns (the bytes written, negative on error). One
// fprintf per line, so that the lines of concurrent callers do not
// interleave.
inline int KROLogWriteLine(std::FILE* stream, int prio, const char* tag, const char* fmt,
                           va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, args);
    return std::fprintf(stream, "%c/%s: %s\n", KROLogPriorityLetter(prio), tag ? tag : "", text);
}

#endif  // KRO_DEVICE_KRO_LOG_LINE_H
