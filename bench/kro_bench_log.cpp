// No-op log layer of the benchmarks: the blend's log lines cost one call
// each and write nothing, so the timings show the blend pass itself.
#include "device/kro_log.h"

extern "C" int __android_log_print(int, const char*, const char*, ...) { return 0; }
