// The blend pass of KROLutInterpolation: the portable form, and the choice
// of the form this processor runs (AVX2 when it has it, asked once).
#include "device/kro_blend.h"

int32_t KROBlendCodesPortable(const uint32_t* start, const uint32_t* end, float t, uint32_t* out,
                              int32_t count) {
    kro_blend::KROBlendPassBody(start, end, t, out, count);
    return 1;
}

int32_t KROBlendCodes(const uint32_t* start, const uint32_t* end, float t, uint32_t* out,
                      int32_t count) {
    if (KROCpuHasAvx2()) {
        return KROBlendCodesAvx2(start, end, t, out, count);
    }
    return KROBlendCodesPortable(start, end, t, out, count);
}
