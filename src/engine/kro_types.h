// Shared header of libkro_sw: for src/ (device, engine, io), the tools, tests and benchmarks.
//
// It holds what the whole library agrees on: the table and measurement-set
// constants, the records passed between modules, the conversion helpers
// through which every double becomes an integer, and the convention of the
// functions' results. The node and patch layouts built on them are in
// kro_layout.h. Nothing declared here is exported from libkro_sw.so.
//
// Results. Every internal function of src/engine and src/io follows one
// convention, and each declaration says which case it is:
//  - A function that can fail returns int32_t 1 on success and 0 on failure;
//    its contract names every failure and what a failure leaves behind.
//  - A function that cannot fail returns void, or the value it computes.
//  - Some engine functions keep an int32_t result that is always 1, because
//    that result is part of their established interface (the solvers, the
//    forward model, the colour conversions, the lookup's steps); their
//    contracts say "always 1", and no caller needs to test it.
//  - The field and record parsers of src/io/kro_csv.h return the kind of
//    fault instead, kKroFileOk (0) for none (src/io/kro_file.h).
// The exported operations of kro_sw.h have their own convention: 0 on
// success, -1 for a rejected call.
//
// Numbers. The engine computes in doubles, each operation rounded by itself
// in the order written (no fused multiply-add); it does not stop on bad
// data: a NaN or an infinity flows through to the results, which each
// contract describes where it matters. Pointers passed to a function must
// be valid unless its contract allows null; no function keeps a pointer
// after it returns, and none allocates.
#ifndef KRO_ENGINE_KRO_TYPES_H
#define KRO_ENGINE_KRO_TYPES_H

#include <cmath>
#include <cstdint>

#include "kro_sw.h"

// ---------------------------------------------------------------------------
// Table constants
// ---------------------------------------------------------------------------

constexpr int32_t kKroAxisNodes = 17;       // nodes per table axis
constexpr int32_t kKroNodeCount = 4913;     // 17 * 17 * 17
constexpr int32_t kKroStrideA = 289;        // node stride of axis a (channel 0)
constexpr int32_t kKroStrideB = 17;         // node stride of axis b (channel 1)
constexpr int32_t kKroGrayStride = 307;     // node stride along the gray axis
constexpr int32_t kKroWhiteNode = 4912;     // node (16, 16, 16)
constexpr int32_t kKroCodeMax = 4095;       // largest 12-bit code
constexpr int32_t kKroNodeStep = 256;       // code step between axis indices

// True for a 12-bit code, 0..4095; false for every other int32.
constexpr bool KROCodeInRange(int32_t code) {
    return code >= 0 && code <= kKroCodeMax;
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// Three signed 32-bit channel codes: one table entry, or a code triple.
struct KroCodeStruct {
    int32_t c0;
    int32_t c1;
    int32_t c2;
};

// Three doubles: xyY (x, y, Y), XYZ, a linear drive, a gamma triple,
// code values or code corrections, one value per channel.
struct KroTripleStruct {
    double c0;
    double c1;
    double c2;
};

// 3x3 matrix, row-major: m[r][c] is row r (the equation of component r),
// column c (multiplying unknown c).
struct KroMatrixStruct {
    double m[3][3];
};

// A chromaticity point.
struct KroXyStruct {
    double x;
    double y;
};

// The target white chromaticity of a generation unless another is asked for.
constexpr KroXyStruct kKroDefaultTargetWhite = {0.299, 0.315};

// ---------------------------------------------------------------------------
// The measurement set: 104 patches, each measured at known codes
// ---------------------------------------------------------------------------

constexpr int32_t kKroPatchCount = 104;     // patches of a measurement set
constexpr int32_t kKroGridPatches = 64;     // the 4x4x4 grid, patches 0..63
constexpr int32_t kKroGridStep = 1365;      // code step between grid levels
constexpr int32_t kKroPatchBlack = 0;       // grid (0, 0, 0)
constexpr int32_t kKroPatchWhite = 63;      // grid (3, 3, 3)
constexpr int32_t kKroPatchPrimary0 = 48;   // grid (3, 0, 0): channel 0 alone
constexpr int32_t kKroPatchPrimary1 = 12;   // grid (0, 3, 0): channel 1 alone
constexpr int32_t kKroPatchPrimary2 = 3;    // grid (0, 0, 3): channel 2 alone
constexpr int32_t kKroPatchStepGroup256 = 64;  // step group of gray code 256
constexpr int32_t kKroPatchStepGroup512 = 68;  // step group of gray code 512
constexpr int32_t kKroPatchCornerSets = 72;    // first corner set (level 384)
constexpr int32_t kKroStepGroupStep = 32;      // a step group's channel offset
constexpr int32_t kKroCornerSetOffset = 128;   // a corner set's channel offset
constexpr int32_t kKroCornerSetLevel0 = 384;   // gray level of the first corner set
constexpr int32_t kKroCornerSetLevelStep = 512;  // gray level step between corner sets

// The 104-patch measurement set, xyY per patch, in patch order.
struct KroMeasureStruct {
    KroTripleStruct patch[kKroPatchCount];
};

// The golden set: 4913 xyY targets in node order.
struct KroGoldenStruct {
    KroTripleStruct node[kKroNodeCount];
};

// The generator's output table: 4913 entries in node order.
struct KroLutStruct {
    KroCodeStruct node[kKroNodeCount];
};

// ---------------------------------------------------------------------------
// Conversion helpers: the only ways a double becomes an integer.
// ---------------------------------------------------------------------------

// v truncated toward zero, as a signed 32-bit integer: values at or beyond
// the int32 limits (infinities included) give INT32_MAX or INT32_MIN, and
// NaN gives 0. Defined for every double.
inline int32_t KROTruncateToInt(double v) {
    if (!(v == v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

// floor(v + 0.5), the sum rounded in double, then KROTruncateToInt: halves
// round upward (2.5 gives 3, -2.5 gives -2), values beyond the int32 limits
// saturate, NaN gives 0. Defined for every double.
inline int32_t KRORoundHalfUp(double v) {
    return KROTruncateToInt(std::floor(v + 0.5));
}

// ---------------------------------------------------------------------------
// Processor features
// ---------------------------------------------------------------------------

// True when the vector paths may use AVX2: asked of the processor once per
// process and kept (a relaxed atomic, so threads may ask at once; they all
// store the same answer). False off x86-64.
inline bool KROCpuHasAvx2() {
#if defined(__x86_64__)
    static int32_t known = 0;  // 0 not asked yet, 1 without AVX2, 2 with it
    int32_t state = __atomic_load_n(&known, __ATOMIC_RELAXED);
    if (state == 0) {
        state = __builtin_cpu_supports("avx2") ? 2 : 1;
        __atomic_store_n(&known, state, __ATOMIC_RELAXED);
    }
    return state == 2;
#else
    return false;
#endif
}

#endif  // KRO_ENGINE_KRO_TYPES_H
