// The two exported operations on caller-owned tables: the blend of two
// tables (KROLutInterpolation) and the rewrite of a table's gray axis from
// the diagonal of a white correction matrix (KROLutSetWhitePoint). Both
// check their arguments first, trace their work in the Android log and
// touch no record when they reject a call.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "kro_internal.h"

// The blend computes in 32-bit float: every float expression must be
// evaluated and rounded as float, never in a wider format.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "the blend needs float expressions evaluated in float (FLT_EVAL_METHOD 0)"
#endif

#define KRO_EXPORT __attribute__((visibility("default")))

uint32_t KROTruncateToUnsigned(float v) {
    // Negative values and NaN fail this test.
    if (!(v >= 0.0f)) {
        return 0;
    }
    if (v >= 4294967296.0f) {
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(v);
}

int32_t KROCodeAsSigned(uint32_t code) {
    // Same bits, read as two's complement: what "%d" shows of the code.
    int32_t value;
    std::memcpy(&value, &code, sizeof value);
    return value;
}

namespace {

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
constexpr int32_t kKroBlendBlock = 512;

inline __attribute__((always_inline)) void KROBlendBlock(const uint32_t* __restrict start,
                                                         const uint32_t* __restrict end, float t,
                                                         uint32_t* __restrict out, int32_t n) {
    uint32_t starts = 0;
    uint32_t inRange = 0xFFFFFFFFu;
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

#if defined(__x86_64__)
// The same pass compiled for AVX2, taken when the processor has it.
__attribute__((target("avx2"))) void KROBlendPassAvx2(const uint32_t* start, const uint32_t* end,
                                                      float t, uint32_t* out, int32_t count) {
    KROBlendPassBody(start, end, t, out, count);
}
#endif

// The three entries logged beside the white node: its two predecessors in
// index order and the white node itself.
constexpr int32_t kKroLoggedNodes[] = {kKroWhiteNode - 2, kKroWhiteNode - 1, kKroWhiteNode};

// Entries logged by KROLutSetWhitePoint before it writes anything.
constexpr int32_t kKroWhitePointLoggedNodes[] = {0, 1, 2, kKroWhiteNode - 2, kKroWhiteNode - 1,
                                                 kKroWhiteNode};

void KROLogEntry(int prio, const char* format, const KroPointParamStruct* table, int32_t n) {
    const uint32_t* entry = table->krolut[n];
    __android_log_print(prio, kKroLogTag, format, n, KROCodeAsSigned(entry[0]),
                        KROCodeAsSigned(entry[1]), KROCodeAsSigned(entry[2]));
}

}  // namespace

int32_t KROBlendCodesPortable(const uint32_t* start, const uint32_t* end, float t, uint32_t* out,
                              int32_t count) {
    KROBlendPassBody(start, end, t, out, count);
    return 1;
}

int32_t KROBlendCodes(const uint32_t* start, const uint32_t* end, float t, uint32_t* out,
                      int32_t count) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        KROBlendPassAvx2(start, end, t, out, count);
        return 1;
    }
#endif
    KROBlendPassBody(start, end, t, out, count);
    return 1;
}


extern "C" KRO_EXPORT int32_t KROLutInterpolation(KroPointParamStruct* outputKRO,
                                                  const KroPointParamStruct* startKRO,
                                                  const KroPointParamStruct* endKRO,
                                                  float startValue, float endValue,
                                                  float currentValue) {
    __android_log_print(kKroLogVerbose, kKroLogTag,
                        "KROLutInterpolation: param outputKRO = %p, startKRO = %p, endKRO = %p, "
                        "startValue = %f, endValue = %f, currentValue = %f.",
                        static_cast<const void*>(outputKRO), static_cast<const void*>(startKRO),
                        static_cast<const void*>(endKRO), static_cast<double>(startValue),
                        static_cast<double>(endValue), static_cast<double>(currentValue));

    if (outputKRO == nullptr || startKRO == nullptr || endKRO == nullptr) {
        __android_log_print(kKroLogError, kKroLogTag,
                            "KroPointParamStruct is null! outputKRO = %p, startKRO = %p, endKRO = %p",
                            static_cast<const void*>(outputKRO), static_cast<const void*>(startKRO),
                            static_cast<const void*>(endKRO));
        return -1;
    }

    // The span is taken in float and compared in double. A NaN or infinite
    // position would slip through the ordered comparisons and write a black
    // or garbage table, so it is rejected like any other bad position.
    const float span = endValue - startValue;
    if (startValue < 0.0f || endValue < 0.0f || currentValue < 0.0f ||
        static_cast<double>(span) < 1e-5 || !std::isfinite(startValue) ||
        !std::isfinite(endValue) || !std::isfinite(currentValue)) {
        __android_log_print(kKroLogError, kKroLogTag,
                            "KROLutInterpolation: Value error! startValue = %f, endValue = %f, "
                            "currentValue = %f.",
                            static_cast<double>(startValue), static_cast<double>(endValue),
                            static_cast<double>(currentValue));
        return -1;
    }

    for (const int32_t n : kKroLoggedNodes) {
        KROLogEntry(kKroLogVerbose, "KROLutInterpolation: outputKRO->krolut[%d] %d, %d %d.",
                    outputKRO, n);
    }

    // Not clamped: a position outside the interval extrapolates.
    const float t = (currentValue - startValue) / span;

    // Each code depends only on the same code of the two inputs, read before
    // it is written, so the output may be either input record.
    KROBlendCodes(&startKRO->krolut[0][0], &endKRO->krolut[0][0], t, &outputKRO->krolut[0][0],
                  kKroNodeCount * 3);

    for (const int32_t n : kKroLoggedNodes) {
        KROLogEntry(kKroLogVerbose, "KROLutInterpolation: startKRO->krolut[%d] %d, %d %d.",
                    startKRO, n);
        KROLogEntry(kKroLogVerbose, "KROLutInterpolation: endKRO->krolut[%d] %d, %d %d.", endKRO,
                    n);
        KROLogEntry(kKroLogVerbose, "KROLutInterpolation: outputKRO->krolut[%d] %d, %d %d.",
                    outputKRO, n);
    }
    return 0;
}

extern "C" KRO_EXPORT int32_t KROLutSetWhitePoint(KroPointParamStruct* inputKROPoint,
                                                  const int32_t* whiteCorrectMatrix) {
    if (inputKROPoint == nullptr) {
        __android_log_print(kKroLogError, kKroLogTag, "inputKROPoint is null!");
        return -1;
    }
    if (whiteCorrectMatrix == nullptr) {
        __android_log_print(kKroLogError, kKroLogTag, "whiteCorrectMatrix is null!");
        return -1;
    }

    for (const int32_t n : kKroWhitePointLoggedNodes) {
        KROLogEntry(kKroLogDebug, "inputKROPoint->krolut[%d]: %d, %d, %d.", inputKROPoint, n);
    }
    const int32_t* m = whiteCorrectMatrix;
    __android_log_print(kKroLogInfo, kKroLogTag,
                        "whiteCorrectMatrix: [[%d, %d, %d], [%d, %d, %d], [%d, %d, %d]]", m[0],
                        m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);

    // Only the diagonal scales the channels; the rest is logged only.
    const double factor[3] = {static_cast<double>(m[0]) / 4095.0,
                              static_cast<double>(m[4]) / 4095.0,
                              static_cast<double>(m[8]) / 4095.0};

    for (int32_t k = 1; k < kKroAxisNodes; ++k) {
        const int32_t n = kKroGrayStride * k;
        KROLogEntry(kKroLogInfo, "Before inputKROPoint->krolut[%d]: %d, %d, %d.", inputKROPoint,
                    n);
        // The last node stands for code 4095, not 4096.
        const double level = (k < kKroAxisNodes - 1) ? static_cast<double>(256 * k)
                                                     : static_cast<double>(kKroCodeMax);
        int32_t code[3];
        for (int32_t j = 0; j < 3; ++j) {
            code[j] = KRORoundHalfUp(factor[j] * level);
            // Stored as they come, negative codes in two's complement.
            inputKROPoint->krolut[n][j] = static_cast<uint32_t>(code[j]);
        }
        __android_log_print(kKroLogInfo, kKroLogTag, "After inputKROPoint->krolut[%d]: %d, %d, %d.",
                            n, code[0], code[1], code[2]);
    }
    return 0;
}
