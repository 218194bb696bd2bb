// The library's log call: for src/device/ and every log layer that defines
// it (the host's, the kro tool's, the Python module's, the tests' and the
// benchmarks').
//
// On Android the call comes from liblog; elsewhere from
// src/device/kro_log_host.cpp, which the tests, the tool, the Python module
// and the benchmarks replace at link time with a definition of their own.
#ifndef KRO_DEVICE_KRO_LOG_H
#define KRO_DEVICE_KRO_LOG_H

// The priorities of a log line, as liblog numbers them.
constexpr int kKroLogVerbose = 2;
constexpr int kKroLogDebug = 3;
constexpr int kKroLogInfo = 4;
constexpr int kKroLogWarning = 5;
constexpr int kKroLogError = 6;
constexpr int kKroLogFatal = 7;

// The tag of the library's lines.
constexpr const char* kKroLogTag = "kro_sw";

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

#endif  // KRO_DEVICE_KRO_LOG_H
