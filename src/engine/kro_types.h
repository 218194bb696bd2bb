// Shared header of libkro_sw: for every source of src/, the tools, tests and benchmarks.
//
// It holds what the whole library agrees on: the table and measurement-set
// constants, the records passed between modules, the node and patch layouts,
// and the conversion helpers through which every double becomes an integer.
// Nothing declared here is exported from libkro_sw.so.
#ifndef KRO_ENGINE_KRO_TYPES_H
#define KRO_ENGINE_KRO_TYPES_H

#include <cmath>
#include <cstdint>

#include "kro_sw.h"

// ---------------------------------------------------------------------------
// Table constants and the node layout
// ---------------------------------------------------------------------------

constexpr int32_t kKroAxisNodes = 17;       // nodes per table axis
constexpr int32_t kKroNodeCount = 4913;     // 17 * 17 * 17
constexpr int32_t kKroStrideA = 289;        // node stride of axis a (channel 0)
constexpr int32_t kKroStrideB = 17;         // node stride of axis b (channel 1)
constexpr int32_t kKroGrayStride = 307;     // node stride along the gray axis
constexpr int32_t kKroWhiteNode = 4912;     // node (16, 16, 16)
constexpr int32_t kKroCodeMax = 4095;       // largest 12-bit code
constexpr int32_t kKroNodeStep = 256;       // code step between axis indices

// Node index of axis indices (a, b, c), each 0..16.
constexpr int32_t KRONodeIndex(int32_t a, int32_t b, int32_t c) {
    return kKroStrideA * a + kKroStrideB * b + c;
}

// Node code of axis index k (0..16): min(256 k, 4095), so the last index
// stands for 4095.
constexpr int32_t KRONodeCode(int32_t k) {
    return k < kKroAxisNodes - 1 ? kKroNodeStep * k : kKroCodeMax;
}

// True for a 12-bit code, 0..4095.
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

// Node i's own input codes (code(a), code(b), code(c)): the entry of node i
// in the identity table.
constexpr KroCodeStruct KRONodeCodes(int32_t i) {
    return KroCodeStruct{KRONodeCode(i / kKroStrideA), KRONodeCode((i % kKroStrideA) / kKroStrideB),
                         KRONodeCode(i % kKroStrideB)};
}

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

// Grid patch of levels (l0, l1, l2), each 0..3; channel 0 varies slowest.
constexpr int32_t KROGridPatchIndex(int32_t l0, int32_t l1, int32_t l2) {
    return 16 * l0 + 4 * l1 + l2;
}

// What a patch is for.
constexpr int32_t kKroPatchRoleGrid = 0;       // a point of the 4x4x4 grid (forward model)
constexpr int32_t kKroPatchRoleRamp = 1;       // a grid patch with one channel alone (gamma)
constexpr int32_t kKroPatchRoleStepGroup = 2;  // step groups of the low-gray solver
constexpr int32_t kKroPatchRoleCornerSet = 3;  // corner sets of the near-gray model

// One patch: its nominal codes and its role. The corners of the level-3968
// corner set have a channel at the nominal code 4096, which a display shows
// as 4095 (KROPatchShownCodes).
struct KroPatchStruct {
    KroCodeStruct codes;
    int32_t role;
};

struct KroPatchLayoutStruct {
    KroPatchStruct patch[kKroPatchCount];
};

constexpr KroPatchStruct KROMakePatch(int32_t p) {
    if (p < kKroGridPatches) {
        const int32_t l0 = p / 16;
        const int32_t l1 = (p / 4) % 4;
        const int32_t l2 = p % 4;
        const int32_t driven = (l0 > 0 ? 1 : 0) + (l1 > 0 ? 1 : 0) + (l2 > 0 ? 1 : 0);
        return KroPatchStruct{{kKroGridStep * l0, kKroGridStep * l1, kKroGridStep * l2},
                              driven == 1 ? kKroPatchRoleRamp : kKroPatchRoleGrid};
    }
    if (p < kKroPatchCornerSets) {
        // Step groups: the gray base, then one channel 32 codes below it.
        const int32_t base = p < kKroPatchStepGroup512 ? 256 : 512;
        const int32_t member = (p - kKroPatchStepGroup256) % 4;
        const int32_t low = base - kKroStepGroupStep;
        return KroPatchStruct{{member == 1 ? low : base, member == 2 ? low : base,
                               member == 3 ? low : base},
                              kKroPatchRoleStepGroup};
    }
    // Corner sets: four points of code sum 3 l around the gray level l.
    const int32_t k = (p - kKroPatchCornerSets) / 4;
    const int32_t level = kKroCornerSetLevel0 + kKroCornerSetLevelStep * k;
    const int32_t lo = level - kKroCornerSetOffset;
    const int32_t hi = level + kKroCornerSetOffset;
    const int32_t member = (p - kKroPatchCornerSets) % 4;
    const KroCodeStruct codes = member == 0   ? KroCodeStruct{level, lo, hi}
                                : member == 1 ? KroCodeStruct{hi, level, lo}
                                : member == 2 ? KroCodeStruct{level, hi, lo}
                                              : KroCodeStruct{lo, level, hi};
    return KroPatchStruct{codes, kKroPatchRoleCornerSet};
}

constexpr KroPatchLayoutStruct KROMakePatchLayout() {
    KroPatchLayoutStruct layout = {};
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        layout.patch[p] = KROMakePatch(p);
    }
    return layout;
}

// The 104 patches in patch order: the one table of their codes and roles.
inline constexpr KroPatchLayoutStruct kKroPatchLayout = KROMakePatchLayout();

// The codes at which patch p is shown: its nominal codes, 4096 shown as 4095.
constexpr KroCodeStruct KROPatchShownCodes(int32_t p) {
    const KroCodeStruct n = kKroPatchLayout.patch[p].codes;
    return KroCodeStruct{n.c0 > kKroCodeMax ? kKroCodeMax : n.c0,
                         n.c1 > kKroCodeMax ? kKroCodeMax : n.c1,
                         n.c2 > kKroCodeMax ? kKroCodeMax : n.c2};
}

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

// Truncation toward zero, saturating at the signed 32-bit limits; NaN gives 0.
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

// floor(v + 0.5) as a saturated signed 32-bit integer: halves round upward.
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
