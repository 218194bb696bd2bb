// Tetrahedral lookup of code triples through a table, in integer arithmetic.
// Each channel code splits into a cell index (code >> 8) and a fraction
// (code & 255); every cell is 256 codes wide, so node 16 counts as code 4096.
// The cell is cut into six tetrahedra along its diagonal from corner 0 to
// corner 6, and the input is blended from the four vertices of its own one.

#include "engine/kro_lookup.h"
#include "engine/kro_layout.h"

namespace {

// The node offsets of a cell's eight corners from its lower corner, in the
// lookup's corner order: 0, a, a + b, b, c, a + c, a + b + c, b + c (a, b,
// c the axes of channels 0, 1, 2, by the layout's strides; axis c's is 1).
constexpr int16_t kKroCornerOffsets[8] = {0,
                                          kKroStrideA,
                                          kKroStrideA + kKroStrideB,
                                          kKroStrideB,
                                          1,
                                          kKroStrideA + 1,
                                          kKroGrayStride,
                                          kKroStrideB + 1};

// Input codes outside 0..4095 are clamped first (KROClampedCode), so that
// no input selects a cell whose corners lie outside the table.
KroCodeStruct KROLookupClampInput(KroCodeStruct input) {
    return {KROClampedCode(input.c0), KROClampedCode(input.c1), KROClampedCode(input.c2)};
}

int32_t KROLookupMax(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t KROLookupMin(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

int32_t KROLutGatherCorners(KroCodeStruct input, const KroCodeStruct* table,
                            KroCodeStruct* corners) {
    const KroCodeStruct q = KROLookupClampInput(input);
    const int32_t n = KRONodeIndex(q.c0 >> 8, q.c1 >> 8, q.c2 >> 8);
    for (int32_t k = 0; k < 8; ++k) {
        corners[k] = table[n + kKroCornerOffsets[k]];
    }
    return 1;
}

int32_t KROLutSelectTetrahedron(const KroCodeStruct* fractions, const KroCodeStruct* corners,
                                KroCodeStruct* vertices) {
    const int32_t fa = fractions->c0;
    const int32_t fb = fractions->c1;
    const int32_t fc = fractions->c2;
    // The first row whose condition holds; strict and non-strict comparisons
    // decide the ties.
    int32_t v1;
    int32_t v2;
    if (fb < fc && fa < fb) {
        v2 = 4;
        v1 = 7;
    } else if (fb < fc && fa < fc) {
        v2 = 4;
        v1 = 5;
    } else if (fb < fc) {
        v2 = 1;
        v1 = 5;
    } else if (fa <= fc) {
        v2 = 3;
        v1 = 7;
    } else if (fa <= fb) {
        v2 = 3;
        v1 = 2;
    } else {
        v2 = 1;
        v1 = 2;
    }
    vertices[0] = corners[0];
    vertices[1] = corners[v1];
    vertices[2] = corners[v2];
    vertices[3] = corners[6];
    return 1;
}

int32_t KROLutTetraWeights(const KroCodeStruct* fractions, int32_t width, int32_t* weights) {
    const int32_t fa = fractions->c0;
    const int32_t fb = fractions->c1;
    const int32_t fc = fractions->c2;
    const int32_t high = KROLookupMax(KROLookupMax(fa, fb), fc);
    const int32_t low = KROLookupMin(KROLookupMin(fa, fb), fc);
    const int32_t mid = KROLookupMax(KROLookupMin(fa, fb), KROLookupMin(KROLookupMax(fa, fb), fc));
    weights[0] = width - high;
    weights[1] = mid - low;
    weights[2] = high - mid;
    weights[3] = low;
    return 1;
}

namespace {

// The lookup in one pass, with the same results as the steps above: of the
// eight corners only the four vertices are read, the row of the vertex
// table is found without branches, and the weights come from the sorted
// fractions (the middle one as the sum less the other two).
//
// Row of the vertex selection by the five comparisons it makes, bit 0
// fb < fc, bit 1 fa < fb, bit 2 fa < fc, bit 3 fa <= fc, bit 4 fa <= fb; for
// each key, the table offsets of V1 and V2 from the base node.
struct KroRowOffsetsStruct {
    int16_t v1;
    int16_t v2;
};

constexpr KroRowOffsetsStruct KRORowOffsets(int32_t key) {
    const bool bcLess = (key & 1) != 0;
    const bool abLess = (key & 2) != 0;
    const bool acLess = (key & 4) != 0;
    const bool acLessEqual = (key & 8) != 0;
    const bool abLessEqual = (key & 16) != 0;
    // The corners of V1 and V2 in the first row that holds: rows 1 to 3 when
    // fb < fc, else rows 4 to 6.
    const int32_t v1 = bcLess ? (abLess ? 7 : 5) : (acLessEqual ? 7 : 2);
    const int32_t v2 = bcLess ? ((abLess || acLess) ? 4 : 1) : ((acLessEqual || abLessEqual) ? 3 : 1);
    return {kKroCornerOffsets[v1], kKroCornerOffsets[v2]};
}

struct KroRowTableStruct {
    KroRowOffsetsStruct row[32];
};

constexpr KroRowTableStruct KROMakeRowTable() {
    KroRowTableStruct t = {};
    for (int32_t key = 0; key < 32; ++key) {
        t.row[key] = KRORowOffsets(key);
    }
    return t;
}

constexpr KroRowTableStruct kKroRowTable = KROMakeRowTable();

// floor(sum / 256) of the 32-bit sum read as signed, without branches:
// offsetting by 2^31 makes it unsigned, where the shift is a floor.
int32_t KROLookupShift(uint32_t sum) {
    return static_cast<int32_t>((sum ^ 0x80000000u) >> 8) - 8388608;
}

// Everything of one lookup but the four vertex reads and the blend.
struct KroTetraStruct {
    int32_t base;      // node of corner 0 (V0); V3 is base + kKroGrayStride
    int32_t v1;        // node of V1
    int32_t v2;        // node of V2
    uint32_t w[4];     // weights of V0 to V3
};

KroTetraStruct KROLookupTetra(KroCodeStruct input) {
    const int32_t q0 = KROClampedCode(input.c0);
    const int32_t q1 = KROClampedCode(input.c1);
    const int32_t q2 = KROClampedCode(input.c2);
    const int32_t fa = q0 & 255;
    const int32_t fb = q1 & 255;
    const int32_t fc = q2 & 255;
    const int32_t key = static_cast<int32_t>(fb < fc) | (static_cast<int32_t>(fa < fb) << 1) |
                        (static_cast<int32_t>(fa < fc) << 2) |
                        (static_cast<int32_t>(fa <= fc) << 3) |
                        (static_cast<int32_t>(fa <= fb) << 4);
    const KroRowOffsetsStruct row = kKroRowTable.row[key];
    const int32_t high = KROLookupMax(KROLookupMax(fa, fb), fc);
    const int32_t low = KROLookupMin(KROLookupMin(fa, fb), fc);
    const int32_t mid = ((fa + fb) + fc - high) - low;
    KroTetraStruct t;
    t.base = KRONodeIndex(q0 >> 8, q1 >> 8, q2 >> 8);
    t.v1 = t.base + row.v1;
    t.v2 = t.base + row.v2;
    t.w[0] = static_cast<uint32_t>(256 - high);
    t.w[1] = static_cast<uint32_t>(mid - low);
    t.w[2] = static_cast<uint32_t>(high - mid);
    t.w[3] = static_cast<uint32_t>(low);
    return t;
}

uint32_t KROLookupCode(int32_t code) {
    return static_cast<uint32_t>(code);
}

void KROLookupScalar(KroCodeStruct input, const KroCodeStruct* table, KroCodeStruct* out) {
    const KroTetraStruct t = KROLookupTetra(input);
    const KroCodeStruct& a = table[t.base];
    const KroCodeStruct& b = table[t.v1];
    const KroCodeStruct& c = table[t.v2];
    const KroCodeStruct& d = table[t.base + kKroGrayStride];
    const uint32_t s0 = t.w[0] * KROLookupCode(a.c0) + t.w[1] * KROLookupCode(b.c0) +
                        t.w[2] * KROLookupCode(c.c0) + t.w[3] * KROLookupCode(d.c0) + 128u;
    const uint32_t s1 = t.w[0] * KROLookupCode(a.c1) + t.w[1] * KROLookupCode(b.c1) +
                        t.w[2] * KROLookupCode(c.c1) + t.w[3] * KROLookupCode(d.c1) + 128u;
    const uint32_t s2 = t.w[0] * KROLookupCode(a.c2) + t.w[1] * KROLookupCode(b.c2) +
                        t.w[2] * KROLookupCode(c.c2) + t.w[3] * KROLookupCode(d.c2) + 128u;
    const KroCodeStruct result = {KROLookupShift(s0), KROLookupShift(s1), KROLookupShift(s2)};
    *out = result;
}

}  // namespace

int32_t KROLutTetrahedral(KroCodeStruct input, const KroCodeStruct* table, KroCodeStruct* out) {
    KROLookupScalar(input, table, out);
    return 1;
}

void KROLutApplyArrayScalar(const KroCodeStruct* input, int32_t count, const KroCodeStruct* table,
                            KroCodeStruct* output) {
    for (int32_t i = 0; i < count; ++i) {
        const KroCodeStruct q = input[i];
        KROLookupScalar(q, table, &output[i]);
    }
}

void KROLutApplyArray(const KroCodeStruct* input, int32_t count, const KroCodeStruct* table,
                      KroCodeStruct* output) {
    if (KROCpuHasAvx2()) {
        KROLutApplyArrayAvx2(input, count, table, output);
    } else {
        KROLutApplyArrayScalar(input, count, table, output);
    }
}

const char* KROLutApplyPath() {
    return KROCpuHasAvx2() ? "avx2" : "scalar";
}

int32_t KROLutApply(const KroCodeStruct* input, const KroCodeStruct* table, KroCodeStruct* output) {
    // Each input entry is read before its output entry is written, so the
    // output array may be the input array itself.
    KROLutApplyArray(input, kKroNodeCount, table, output);
    return 1;
}
