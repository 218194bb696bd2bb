// Capturing log layer for the tests: replaces the host log layer at link
// time and records every __android_log_print call.
#ifndef KRO_TESTS_LOG_CAPTURE_H
#define KRO_TESTS_LOG_CAPTURE_H

#include <string>
#include <vector>

struct KroLogLine {
    int priority;
    std::string tag;
    std::string text;
};

// Lines logged since the last KROLogClear(), oldest first.
const std::vector<KroLogLine>& KROLogLines();
void KROLogClear();

#endif  // KRO_TESTS_LOG_CAPTURE_H
