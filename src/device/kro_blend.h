// The blend pass, inline: for src/device/kro_blend.cpp and src/device/kro_blend_avx2.cpp only.
//
// One body, compiled twice: for the baseline instruction set (the portable
// form) and for AVX2. Both give the same codes, bit for bit.
#ifndef KRO_DEVICE_KRO_BLEND_H
#define KRO_DEVICE_KRO_BLEND_H

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "device/kro_device.h"

// The blend computes in 32-bit float: every float expression must be
// evaluated and rounded as float, never in a wider format.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "the blend needs float expressions evaluated in float (FLT_EVAL_METHOD 0)"
#endif

namespace kro_blend {

// Bits of a float, and back.
inline __attribute__((always_inline)) int32_t KROFloatBits(float v) {
    int32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

inline __attribute__((always_inline)) float KROBitsFloat(int32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

constexpr int32_t kKroFloatInfinityBits = 0x7F800000;
constexpr int32_t kKroFloat2Pow31Bits = 0x4F000000;
constexpr int32_t kKroFloat2Pow32Bits = 0x4F800000;

// The blend of one code without branches, so that the compiler vectorises
// the pass; for every s, e and t the same as the straightforward form
// KROTruncateToUnsigned(t * d + float(s)), d = float(int32(e - s)):
// - float(s) of the unsigned code is formed from its two 16-bit halves,
//   each exact in float; the one rounding is that of their sum, which is
//   the rounding of s itself;
// - the sum v is classified by its bits, which read as signed integers
//   order the non-negative floats (and put NaN above infinity and the
//   negative floats below zero), so no float comparison stands in the way
//   of the vectoriser; values from 2^31 on lose 2^31 (exact for floats that
//   large), are truncated as signed 32-bit values and get the 2^31 back;
//   negative values and NaN give 0, values of 2^32 and above 4294967295.
inline __attribute__((always_inline)) uint32_t KROBlendCodeBranchFree(uint32_t s, uint32_t e,
                                                                       float t) {
    const float d = static_cast<float>(KROCodeAsSigned(e - s));
    const float start = static_cast<float>(static_cast<int32_t>(s >> 16)) * 65536.0f +
                        static_cast<float>(static_cast<int32_t>(s & 0xFFFFu));
    const float scaled = t * d;
    const float v = scaled + start;
    // The choices are masks, not selects: a select lets the compiler make
    // the float subtraction conditional, which it then will not vectorise.
    const int32_t bits = KROFloatBits(v);
    const int32_t ordered = static_cast<int32_t>(bits >= 0) &
                            static_cast<int32_t>(bits <= kKroFloatInfinityBits);
    const int32_t saturated = ordered & static_cast<int32_t>(bits >= kKroFloat2Pow32Bits);
    const int32_t high = ordered & static_cast<int32_t>(bits >= kKroFloat2Pow31Bits);
    const float rest = v - KROBitsFloat(-high & kKroFloat2Pow31Bits);
    const int32_t inRange = KROFloatBits(rest) & -(ordered & (saturated ^ 1));
    const uint32_t value = static_cast<uint32_t>(static_cast<int32_t>(KROBitsFloat(inRange))) +
                           (static_cast<uint32_t>(high) << 31);
    return value | (0u - static_cast<uint32_t>(saturated));
}

// The blend of one code in the common case: when s is below 2^31 its signed
// conversion is its unsigned one, and when the sum v lies in 0..2^31 (below
// 2^31, not NaN: the bits of such floats are the unsigned integers below
// those of 2^31) the signed truncation is the unsigned one; for such codes
// the result equals KROBlendCodeBranchFree's. The caller ORs the starts
// into `starts` and ANDs the masks of the sums in range into `inRange`; a
// code outside the common case shows there, and its result is not used.
inline __attribute__((always_inline)) uint32_t KROBlendCodeCommon(uint32_t s, uint32_t e, float t,
                                                                   uint32_t* starts,
                                                                   uint32_t* inRange) {
    const float d = static_cast<float>(KROCodeAsSigned(e - s));
    const float start = static_cast<float>(KROCodeAsSigned(s));
    const float scaled = t * d;
    const float v = scaled + start;
    const uint32_t bits = static_cast<uint32_t>(KROFloatBits(v));
    const uint32_t mask = 0u - static_cast<uint32_t>(bits < static_cast<uint32_t>(kKroFloat2Pow31Bits));
    *starts |= s;
    *inRange &= mask;
    const float truncatable = KROBitsFloat(static_cast<int32_t>(bits & mask));
    return static_cast<uint32_t>(static_cast<int32_t>(truncatable));
}

// The pass over `count` codes. A block is blended in the common form, and
// blended again in the general form when one of its codes lies outside the
// common case. An output apart from both inputs is one block, written in
// place; an output that overlaps an input (it may be either input record)
// goes block by block through a buffer on the stack, each block written
// only after it was read in full. Every loop reads the inputs and writes memory that cannot overlap
// them, so the compiler vectorises it.
//
// The common loop is unrolled four times. Vectorised as it stands, one
// pass of it is about 70 bytes of code, and its speed then depends on
// where the linker happens to place it: on AMD Zen 5 a pass that starts
// in the first bytes of a 64-byte line takes about a quarter longer, and
// where it starts changes with any code linked before it. Four vectors a
// pass run at the faster speed wherever the loop lies.
constexpr int32_t kKroBlendBlock = 512;

inline __attribute__((always_inline)) void KROBlendBlock(const uint32_t* __restrict start,
                                                         const uint32_t* __restrict end, float t,
                                                         uint32_t* __restrict out, int32_t n) {
    uint32_t starts = 0;
    uint32_t inRange = 0xFFFFFFFFu;
#pragma GCC unroll 4
    for (int32_t i = 0; i < n; ++i) {
        out[i] = KROBlendCodeCommon(start[i], end[i], t, &starts, &inRange);
    }
    if ((starts >> 31) != 0 || inRange == 0) {
        for (int32_t i = 0; i < n; ++i) {
            out[i] = KROBlendCodeBranchFree(start[i], end[i], t);
        }
    }
}

inline __attribute__((always_inline)) void KROBlendPassBody(const uint32_t* start,
                                                            const uint32_t* end, float t,
                                                            uint32_t* out, int32_t count) {
    const uintptr_t bytes = sizeof(uint32_t) * static_cast<uintptr_t>(count);
    const uintptr_t o = reinterpret_cast<uintptr_t>(out);
    const uintptr_t s = reinterpret_cast<uintptr_t>(start);
    const uintptr_t e = reinterpret_cast<uintptr_t>(end);
    const bool separate = (o + bytes <= s || s + bytes <= o) && (o + bytes <= e || e + bytes <= o);
    if (separate) {
        KROBlendBlock(start, end, t, out, count);
        return;
    }
    for (int32_t first = 0; first < count; first += kKroBlendBlock) {
        const int32_t n = (count - first < kKroBlendBlock) ? count - first : kKroBlendBlock;
        uint32_t buffer[kKroBlendBlock];
        KROBlendBlock(start + first, end + first, t, buffer, n);
        std::memcpy(out + first, buffer, sizeof(uint32_t) * static_cast<size_t>(n));
    }
}

}  // namespace kro_blend

#endif  // KRO_DEVICE_KRO_BLEND_H
