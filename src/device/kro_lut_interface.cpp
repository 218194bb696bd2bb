// The two exported operations on caller-owned tables: the blend of two
// tables (KROLutInterpolation) and the rewrite of a table's gray axis from
// the diagonal of a white correction matrix (KROLutSetWhitePoint). Both
// check their arguments first, trace their work in the Android log and
// touch no record when they reject a call.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "device/kro_device.h"
#include "engine/kro_layout.h"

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

namespace {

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
        const double level = static_cast<double>(KRONodeCode(k));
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
