/*
 * Defines __android_log_print for the test program: each call is formatted and appended to one
 * process-wide list, which KROLogLines exposes and KROLogClear empties. Appending and clearing
 * take a mutex; KROLogLines returns a bare reference, so read it while no other thread is logging.
 */
#include "log_capture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex& KROLogMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<KroLogLine>& KROLogStore() {
    static std::vector<KroLogLine> lines;
    return lines;
}

}  // namespace

const std::vector<KroLogLine>& KROLogLines() { return KROLogStore(); }

void KROLogClear() {
    std::lock_guard<std::mutex> lock(KROLogMutex());
    KROLogStore().clear();
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // Measuring the length uses up a va_list, so it works on a copy and leaves args for the real
    // formatting.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::vsnprintf(&text[0], text.size() + 1, fmt, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(KROLogMutex());
    KROLogStore().push_back({prio, tag ? tag : "", text});
    return length;
}
