// Internals of the exported operations: for src/device/, its tests and benchmarks.
//
// What libkro_sw.so is made of: the exported operations of kro_sw.h, the
// blend pass behind KROLutInterpolation (portable and AVX2 forms), and the
// log call (device/kro_log.h). None of it is exported.
#ifndef KRO_DEVICE_KRO_DEVICE_H
#define KRO_DEVICE_KRO_DEVICE_H

#include <cstdint>
#include <cstring>

#include "device/kro_log.h"
#include "engine/kro_types.h"
#include "kro_sw.h"

// The blend's float-to-code conversion: truncation toward zero, saturating;
// negative values and NaN give 0, values of 2^32 and above 4294967295.
uint32_t KROTruncateToUnsigned(float v);

// An exported record's code read as signed 32-bit (same bits), as logged.
inline int32_t KROCodeAsSigned(uint32_t code) {
    int32_t value;
    std::memcpy(&value, &code, sizeof value);
    return value;
}

// The blend pass over `count` codes: out[i] = KROTruncateToUnsigned(t * d +
// float(start[i])), d = float(int32(end[i] - start[i])), in 32-bit float with
// a separate multiply and add; `out` may be `start` or `end`. KROBlendCodes
// takes the AVX2 form when the processor has it (asked once per process),
// else the portable form, which is the same pass as the compiler vectorises
// it for the baseline instruction set.
int32_t KROBlendCodes(const uint32_t* start, const uint32_t* end, float t, uint32_t* out,
                      int32_t count);
int32_t KROBlendCodesPortable(const uint32_t* start, const uint32_t* end, float t, uint32_t* out,
                              int32_t count);
int32_t KROBlendCodesAvx2(const uint32_t* start, const uint32_t* end, float t, uint32_t* out,
                          int32_t count);

#endif  // KRO_DEVICE_KRO_DEVICE_H
