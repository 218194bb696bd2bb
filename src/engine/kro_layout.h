// Node and patch layouts: for every source of src/, the tools, tests and benchmarks.
//
// Where a node or a patch sits: node index <-> axis indices <-> codes, the
// 104 patches' codes and roles, the components of a triple by number, and
// the tetrahedral split of a table cell in double precision. Each of these
// rules is written here once; nothing declared here is exported from
// libkro_sw.so.
#ifndef KRO_ENGINE_KRO_LAYOUT_H
#define KRO_ENGINE_KRO_LAYOUT_H

#include <cstdint>

#include "engine/kro_types.h"
#include "kro_sw.h"

// The engine's table is the exported record's table.
static_assert(kKroNodeCount == KRO_SW_NODE_COUNT, "node count differs from kro_sw.h");
static_assert(kKroNodeCount == kKroAxisNodes * kKroAxisNodes * kKroAxisNodes,
              "node count is not the cube of the axis");
static_assert(kKroStrideA == kKroAxisNodes * kKroStrideB && kKroStrideB == kKroAxisNodes,
              "strides do not match the axis");
static_assert(kKroGrayStride == kKroStrideA + kKroStrideB + 1, "gray stride");
static_assert(kKroWhiteNode == kKroNodeCount - 1, "white is the last node");

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

// Node index of axis indices (a, b, c), each 0..16.
constexpr int32_t KRONodeIndex(int32_t a, int32_t b, int32_t c) {
    return kKroStrideA * a + kKroStrideB * b + c;
}

// Node code of axis index k (0..16): min(256 k, 4095), so the last index
// stands for 4095.
constexpr int32_t KRONodeCode(int32_t k) {
    return k < kKroAxisNodes - 1 ? kKroNodeStep * k : kKroCodeMax;
}

// Axis index (0..16) of node `node` (0..4912) along `axis` (0: channel 0,
// the slowest; 1; 2: the fastest).
constexpr int32_t KRONodeAxisIndex(int32_t node, int32_t axis) {
    return axis == 0 ? node / kKroStrideA
                     : (axis == 1 ? (node % kKroStrideA) / kKroStrideB : node % kKroStrideB);
}

// Axis index of a node code (the inverse of KRONodeCode): k for 256 k
// (k = 0..15) and 16 for 4095; -1 for any other code.
constexpr int32_t KROAxisIndexOfCode(int32_t code) {
    return code == kKroCodeMax
               ? kKroAxisNodes - 1
               : (code >= 0 && code < kKroCodeMax && code % kKroNodeStep == 0 ? code / kKroNodeStep
                                                                             : -1);
}

// True for node `node` on the gray axis (three equal axis indices).
constexpr bool KROIsGrayNode(int32_t node) {
    return node % kKroGrayStride == 0;
}

// Node i's own input codes (code(a), code(b), code(c)): the entry of node i
// in the identity table.
constexpr KroCodeStruct KRONodeCodes(int32_t i) {
    return KroCodeStruct{KRONodeCode(i / kKroStrideA), KRONodeCode((i % kKroStrideA) / kKroStrideB),
                         KRONodeCode(i % kKroStrideB)};
}

// The node whose own codes are `codes` (the inverse of KRONodeCodes); -1
// when a channel is no node code.
constexpr int32_t KRONodeOfCodes(const KroCodeStruct& codes) {
    return KROAxisIndexOfCode(codes.c0) < 0 || KROAxisIndexOfCode(codes.c1) < 0 ||
                   KROAxisIndexOfCode(codes.c2) < 0
               ? -1
               : KRONodeIndex(KROAxisIndexOfCode(codes.c0), KROAxisIndexOfCode(codes.c1),
                              KROAxisIndexOfCode(codes.c2));
}

// True when two code triples are equal channel by channel.
constexpr bool KROSameCodes(const KroCodeStruct& a, const KroCodeStruct& b) {
    return a.c0 == b.c0 && a.c1 == b.c1 && a.c2 == b.c2;
}

// ---------------------------------------------------------------------------
// Components of a triple by number (0, 1, 2 for c0, c1, c2; any other
// number reads and writes c2)
// ---------------------------------------------------------------------------

constexpr double KROTripleAt(const KroTripleStruct& t, int32_t j) {
    return j == 0 ? t.c0 : (j == 1 ? t.c1 : t.c2);
}

inline void KROSetTripleAt(KroTripleStruct* t, int32_t j, double v) {
    (j == 0 ? t->c0 : (j == 1 ? t->c1 : t->c2)) = v;
}

constexpr int32_t KROCodeAt(const KroCodeStruct& c, int32_t j) {
    return j == 0 ? c.c0 : (j == 1 ? c.c1 : c.c2);
}

inline void KROSetCodeAt(KroCodeStruct* c, int32_t j, int32_t v) {
    (j == 0 ? c->c0 : (j == 1 ? c->c1 : c->c2)) = v;
}

// The codes of a triple as doubles.
constexpr KroTripleStruct KROCodesAsTriple(const KroCodeStruct& c) {
    return KroTripleStruct{static_cast<double>(c.c0), static_cast<double>(c.c1),
                           static_cast<double>(c.c2)};
}

// ---------------------------------------------------------------------------
// The tetrahedral split of a cell, in double precision
// ---------------------------------------------------------------------------

// The tetrahedron of a point in a cell and its four weights. The point's
// fractions f[0..2] (each 0..1, one per axis) are ordered falling, ties in
// axis order; the tetrahedron's corners are the cell's corners reached by
// setting the axes' upper sides one at a time in that order. Corner k is
// given as a bit set (bit j: the upper side of axis j): corner[0] = 0 (the
// lower corner), corner[3] = 7 (the upper one). The weights
// 1 - f[o0], f[o0] - f[o1], f[o1] - f[o2], f[o2] are each at least 0 and sum
// to 1 for fractions in 0..1.
struct KroTetrahedronStruct {
    int32_t corner[4];
    double weight[4];
};

inline KroTetrahedronStruct KROTetrahedronOf(const double f[3]) {
    // Insertion sort by falling fraction; an equal fraction stays behind
    // the axes before it.
    int32_t order[3] = {0, 1, 2};
    for (int32_t i = 1; i < 3; ++i) {
        for (int32_t j = i; j > 0 && f[order[j]] > f[order[j - 1]]; --j) {
            const int32_t t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    }
    KroTetrahedronStruct t = {};
    t.corner[0] = 0;
    t.corner[1] = 1 << order[0];
    t.corner[2] = t.corner[1] | (1 << order[1]);
    t.corner[3] = 7;
    t.weight[0] = 1.0 - f[order[0]];
    t.weight[1] = f[order[0]] - f[order[1]];
    t.weight[2] = f[order[1]] - f[order[2]];
    t.weight[3] = f[order[2]];
    return t;
}

// ---------------------------------------------------------------------------
// The measurement set's patches
// ---------------------------------------------------------------------------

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

#endif  // KRO_ENGINE_KRO_LAYOUT_H
