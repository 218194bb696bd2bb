// Node and patch layouts: for src/ (device, engine, io), the tools, tests and benchmarks.
//
// Where a node or a patch sits: node index <-> axis indices <-> codes, the
// 104 patches' codes and roles, the components of a triple by number, and
// the tetrahedral split and interpolation of a cell in double precision. Each of these
// rules is written here once; nothing declared here is exported from
// libkro_sw.so. Everything here is a pure function of its arguments: none
// checks them, and each says what it gives outside the range it is made for.
#ifndef KRO_ENGINE_KRO_LAYOUT_H
#define KRO_ENGINE_KRO_LAYOUT_H

#include <cmath>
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
static_assert(kKroNodeStep * (kKroAxisNodes - 1) == kKroCodeMax + 1,
              "the last axis index stands one code below its step");
static_assert(kKroGridStep * 3 == kKroCodeMax, "grid level 3 is the largest code");

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

// Node index 289 a + 17 b + c of axis indices (a, b, c), each 0..16 (a of
// channel 0, the slowest; c of channel 2, the fastest): 0..4912. Indices
// outside 0..16 are not checked; the value is the same formula.
constexpr int32_t KRONodeIndex(int32_t a, int32_t b, int32_t c) {
    return kKroStrideA * a + kKroStrideB * b + c;
}

// Node code of axis index k (0..16): 256 k for k = 0..15 and 4095 for
// k = 16, that is min(256 k, 4095). Any k above 16 gives 4095 and a
// negative k gives 256 k.
constexpr int32_t KRONodeCode(int32_t k) {
    return k < kKroAxisNodes - 1 ? kKroNodeStep * k : kKroCodeMax;
}

// Axis index (0..16) of node `node` (0..4912) along `axis`: 0 for axis a
// (channel 0, the slowest), 1 for b, 2 for c (the fastest); any other
// `axis` reads as 2. A node outside 0..4912 gives no meaningful index.
constexpr int32_t KRONodeAxisIndex(int32_t node, int32_t axis) {
    return axis == 0 ? node / kKroStrideA
                     : (axis == 1 ? (node % kKroStrideA) / kKroStrideB : node % kKroStrideB);
}

// Axis index of a node code (the inverse of KRONodeCode on 0..16): k for
// 256 k (k = 0..15) and 16 for 4095; -1 for every other code, 4096 and
// negative codes included.
constexpr int32_t KROAxisIndexOfCode(int32_t code) {
    return code == kKroCodeMax
               ? kKroAxisNodes - 1
               : (code >= 0 && code < kKroCodeMax && code % kKroNodeStep == 0 ? code / kKroNodeStep
                                                                             : -1);
}

// A 12-bit code clamped into 0..4095: the one integer clamp of codes for
// the library and the tools.
constexpr int32_t KROClampedCode(int32_t code) {
    return code < 0 ? 0 : (code > kKroCodeMax ? kKroCodeMax : code);
}

// True for a node of the gray axis, the 17 nodes 307 k (k = 0..16) whose
// three axis indices are equal, black and white included; `node` must lie
// in 0..4912 (a multiple of 307 beyond it is no node, yet gives true).
constexpr bool KROIsGrayNode(int32_t node) {
    return node % kKroGrayStride == 0;
}

// Node i's own input codes (KRONodeCode of its axis indices a, b, c): the
// entry of node i (0..4912) in the identity table.
constexpr KroCodeStruct KRONodeCodes(int32_t i) {
    return KroCodeStruct{KRONodeCode(i / kKroStrideA), KRONodeCode((i % kKroStrideA) / kKroStrideB),
                         KRONodeCode(i % kKroStrideB)};
}

// The node whose own codes are `codes` (the inverse of KRONodeCodes): 0..4912,
// or -1 when any channel is no node code (KROAxisIndexOfCode gives -1).
constexpr int32_t KRONodeOfCodes(const KroCodeStruct& codes) {
    return KROAxisIndexOfCode(codes.c0) < 0 || KROAxisIndexOfCode(codes.c1) < 0 ||
                   KROAxisIndexOfCode(codes.c2) < 0
               ? -1
               : KRONodeIndex(KROAxisIndexOfCode(codes.c0), KROAxisIndexOfCode(codes.c1),
                              KROAxisIndexOfCode(codes.c2));
}

// True when two code triples are equal channel by channel: the one equality
// of code triples for the library, the tools and the tests.
constexpr bool KROSameCodes(const KroCodeStruct& a, const KroCodeStruct& b) {
    return a.c0 == b.c0 && a.c1 == b.c1 && a.c2 == b.c2;
}

// The node of corner `corner` of the cell whose lower corner is node `lower`:
// corner is a bit set, bit 0 the upper side of axis a (+289), bit 1 of axis
// b (+17), bit 2 of axis c (+1), as KroTetrahedronStruct gives its corners.
// Only bits 0 to 2 are read. The cell must lie inside the table: `lower`'s
// axis indices at most 15 on every axis whose bit is set.
constexpr int32_t KROCellCornerNode(int32_t lower, int32_t corner) {
    return lower + ((corner & 1) != 0 ? kKroStrideA : 0) + ((corner & 2) != 0 ? kKroStrideB : 0) +
           ((corner & 4) != 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Components of a triple by number: j = 0, 1, 2 for c0, c1, c2; any other
// j reads and writes c2. Getters return the component, setters store `v`
// into it and touch nothing else.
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

// The codes of a triple as doubles (exact: every int32 is a double).
constexpr KroTripleStruct KROCodesAsTriple(const KroCodeStruct& c) {
    return KroTripleStruct{static_cast<double>(c.c0), static_cast<double>(c.c1),
                           static_cast<double>(c.c2)};
}

// ---------------------------------------------------------------------------
// The tetrahedral split of a cell, in double precision
// ---------------------------------------------------------------------------

// The tetrahedron of a point in a cell and its four weights. The point's
// fractions f[0..2] (its position in the cell along axes a, b, c, each
// 0..1) are ordered falling into o0, o1, o2, equal fractions in axis order;
// the tetrahedron's corners are the cell's corners reached from the lower
// one by setting the axes' upper sides one at a time in that order. Corner
// k is a bit set (bit j: the upper side of axis j; KROCellCornerNode gives
// its node): corner[0] = 0 (the lower corner), corner[3] = 7 (the upper
// one). weight[k] belongs to corner[k]: 1 - f[o0], f[o0] - f[o1],
// f[o1] - f[o2], f[o2], each rounded by itself. For fractions in 0..1 each
// weight is at least 0, and they sum to 1 up to rounding. Where fractions
// are equal, the corner that the tie decides gets weight 0, so the blend
// does not depend on the tie-break.
struct KroTetrahedronStruct {
    int32_t corner[4];
    double weight[4];
};

// The tetrahedron and weights of fractions f[0..2], as described above. A
// NaN fraction compares false, so it keeps its place in the order and its
// weights are NaN; fractions outside 0..1 are ordered alike and give
// negative weights.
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

// The cell of position p on an axis of nodes at 0, step, 2 step, ...,
// (cells - 1) step and, last, at top: the table's axis of codes (step 256,
// 16 cells, top 4095, so that its last cell is 255 codes wide and 4095 is
// node 16) or a grid's axis of n points (step 1, n - 1 cells, top n - 1).
// p is clamped into 0..top (NaN gives 0); `lower` gets the index of the
// cell's lower node (0..cells - 1; the top itself lies in the last cell, at
// fraction 1) and `fraction` p's place between the cell's two nodes,
// (p - low) / (high - low).
inline void KROCellOf(double p, double step, int32_t cells, double top, int32_t* lower,
                      double* fraction) {
    const double clamped = p > 0.0 ? (p < top ? p : top) : 0.0;
    int32_t k = KROTruncateToInt(std::floor(clamped / step));
    if (k > cells - 1) {
        k = cells - 1;
    }
    const double low = static_cast<double>(k) * step;
    const double high = k + 1 < cells ? static_cast<double>(k + 1) * step : top;
    *lower = k;
    *fraction = (clamped - low) / (high - low);
}

// The tetrahedral interpolation of a cell in double precision: the
// tetrahedron of the fractions f[0..2] (KROTetrahedronOf) and the sum of
// its four corners' values in corner order, channel by channel sum + weight
// times value, each product and each sum rounded by itself, from 0.
// vertexAt(i0, i1, i2) gives the value (a KroTripleStruct) at a corner's
// axis indices, lower[j] or lower[j] + 1 on axis j.
template <typename VertexAt>
KroTripleStruct KROTetrahedralAt(const int32_t lower[3], const double f[3],
                                 const VertexAt& vertexAt) {
    const KroTetrahedronStruct t = KROTetrahedronOf(f);
    KroTripleStruct sum = {0.0, 0.0, 0.0};
    for (int32_t v = 0; v < 4; ++v) {
        const int32_t corner = t.corner[v];
        const KroTripleStruct value = vertexAt(lower[0] + (corner & 1),
                                               lower[1] + ((corner >> 1) & 1),
                                               lower[2] + ((corner >> 2) & 1));
        sum.c0 = sum.c0 + t.weight[v] * value.c0;
        sum.c1 = sum.c1 + t.weight[v] * value.c1;
        sum.c2 = sum.c2 + t.weight[v] * value.c2;
    }
    return sum;
}

// ---------------------------------------------------------------------------
// The measurement set's patches
// ---------------------------------------------------------------------------

// Grid patch 16 l0 + 4 l1 + l2 (0..63) of levels (l0, l1, l2), each 0..3,
// at the codes 1365 l per channel; channel 0 varies slowest. Levels outside
// 0..3 are not checked.
constexpr int32_t KROGridPatchIndex(int32_t l0, int32_t l1, int32_t l2) {
    return 16 * l0 + 4 * l1 + l2;
}

// What a patch is for. Every grid patch, ramps included, is a point of the
// forward model's grid.
constexpr int32_t kKroPatchRoleGrid = 0;       // a grid patch that is no ramp patch
constexpr int32_t kKroPatchRoleRamp = 1;       // a grid patch with one channel alone
                                               // above 0 (gamma estimate): 9 patches
constexpr int32_t kKroPatchRoleStepGroup = 2;  // step groups of the low-gray solver
constexpr int32_t kKroPatchRoleCornerSet = 3;  // corner sets of the near-gray model

// One patch: its nominal codes and its role. The corners of the level-3968
// corner set have a channel at the nominal code 4096, which a display shows
// as 4095 (KROPatchShownCodes).
struct KroPatchStruct {
    KroCodeStruct codes;
    int32_t role;
};

// The 104 patches in patch order.
struct KroPatchLayoutStruct {
    KroPatchStruct patch[kKroPatchCount];
};

// Patch p (0..103) of the measurement set: grid patches 0..63, step groups
// 64..71, corner sets 72..103. The builder of kKroPatchLayout; read the
// table instead. A p above 103 continues the corner sets' rule and a
// negative p gives no meaningful patch.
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

// All 104 patches by KROMakePatch: the builder of kKroPatchLayout.
constexpr KroPatchLayoutStruct KROMakePatchLayout() {
    KroPatchLayoutStruct layout = {};
    for (int32_t p = 0; p < kKroPatchCount; ++p) {
        layout.patch[p] = KROMakePatch(p);
    }
    return layout;
}

// The 104 patches in patch order: the one table of their codes and roles.
inline constexpr KroPatchLayoutStruct kKroPatchLayout = KROMakePatchLayout();

// The named patches of kro_types.h are where the layout puts them.
static_assert(kKroPatchBlack == KROGridPatchIndex(0, 0, 0) &&
                  kKroPatchWhite == KROGridPatchIndex(3, 3, 3) &&
                  kKroPatchPrimary0 == KROGridPatchIndex(3, 0, 0) &&
                  kKroPatchPrimary1 == KROGridPatchIndex(0, 3, 0) &&
                  kKroPatchPrimary2 == KROGridPatchIndex(0, 0, 3),
              "grid landmarks");
static_assert(kKroPatchLayout.patch[kKroPatchStepGroup256].codes.c0 == 256 &&
                  kKroPatchLayout.patch[kKroPatchStepGroup512].codes.c0 == 512 &&
                  kKroPatchLayout.patch[kKroPatchCornerSets].role == kKroPatchRoleCornerSet &&
                  kKroPatchLayout.patch[kKroPatchCount - 1].codes.c2 == kKroCodeMax + 1,
              "step groups and corner sets");

// The codes at which patch p (0..103) is shown: its nominal codes with the
// nominal 4096 (only in patches 100..103) shown as 4095.
constexpr KroCodeStruct KROPatchShownCodes(int32_t p) {
    const KroCodeStruct n = kKroPatchLayout.patch[p].codes;
    return KroCodeStruct{n.c0 > kKroCodeMax ? kKroCodeMax : n.c0,
                         n.c1 > kKroCodeMax ? kKroCodeMax : n.c1,
                         n.c2 > kKroCodeMax ? kKroCodeMax : n.c2};
}

#endif  // KRO_ENGINE_KRO_LAYOUT_H
