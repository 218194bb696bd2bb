// The module's log layer: the library's log lines (tag "kro_sw") go to
// Python's logging, logger "kro_sw", instead of standard error, so that a
// script shows them as it shows its own (logging.basicConfig(level=...)).
// Priorities map to logging levels: verbose 5 (below DEBUG), debug DEBUG,
// info INFO, warning WARNING, error ERROR, fatal CRITICAL; but a line of
// one table entry (its text "...->krolut[%d]...": the 16 gray nodes before
// and after a white point, the entries beside white of a blend) is at most
// DEBUG whatever its priority, so that INFO keeps a call's summary (the
// white point's matrix) and not 32 lines of nodes. The library's own
// priorities and texts stay as the device has them.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "device/kro_log.h"
#include "kro_python.h"

namespace {

int KROPyPriorityLevel(int prio) {
    switch (prio) {
        case kKroLogVerbose:
            return 5;
        case kKroLogDebug:
            return 10;
        case kKroLogInfo:
            return 20;
        case kKroLogWarning:
            return 30;
        case kKroLogError:
            return 40;
        default:
            return prio >= kKroLogFatal ? 50 : 10;
    }
}

// The logging level of a line of priority `prio` and text `fmt`.
int KROPyLogLevel(int prio, const char* fmt) {
    const int level = KROPyPriorityLevel(prio);
    const bool node = fmt != nullptr && std::strstr(fmt, "krolut[%d]") != nullptr;
    return node && level > 10 ? 10 : level;
}

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    if (Py_IsInitialized() == 0) {
        return 0;
    }
    py::gil_scoped_acquire gil;
    try {
        const py::object logger =
            py::module_::import("logging").attr("getLogger")(tag != nullptr ? tag : "");
        const int level = KROPyLogLevel(prio, fmt);
        if (!logger.attr("isEnabledFor")(level).cast<bool>()) {
            return 0;
        }
        char text[1024];
        va_list args;
        va_start(args, fmt);
        const int length = std::vsnprintf(text, sizeof text, fmt, args);
        va_end(args);
        logger.attr("log")(level, KROPyText(text));
        return length;
    } catch (py::error_already_set&) {
        // A logging failure must not become the library's: the line is lost.
        return 0;
    }
}
