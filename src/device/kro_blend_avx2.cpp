// The blend pass compiled for AVX2; without x86-64, the portable form.
#include "device/kro_blend.h"

#if defined(__x86_64__)

// Call only after a check such as KROBlendCodes makes: without AVX2 its instructions fault.
__attribute__((target("avx2"))) int32_t KROBlendCodesAvx2(const uint32_t* start,
                                                          const uint32_t* end, float t,
                                                          uint32_t* out, int32_t count) {
    // Inlining is what compiles the shared body for this function's avx2 target.
    kro_blend::KROBlendPassBody(start, end, t, out, count);
    return 1;
}

#else

// KROBlendCodes names this function on every platform, so it must link here too.
int32_t KROBlendCodesAvx2(const uint32_t* start, const uint32_t* end, float t, uint32_t* out,
                          int32_t count) {
    return KROBlendCodesPortable(start, end, t, out, count);
}

#endif
