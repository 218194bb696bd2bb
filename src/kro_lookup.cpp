// Tetrahedral lookup of code triples through a table, in integer arithmetic.
// Each channel code splits into a cell index (code >> 8) and a fraction
// (code & 255); every cell is 256 codes wide, so node 16 counts as code 4096.
// The cell is cut into six tetrahedra along its diagonal from corner 0 to
// corner 6, and the input is blended from the four vertices of its own one.
#include <cstring>

#include "kro_internal.h"

namespace {

// Input codes outside 0..4095 are clamped first, so that no input selects a
// cell whose corners lie outside the table.
int32_t KROLookupClampCode(int32_t q) {
    if (q < 0) {
        return 0;
    }
    if (q > kKroCodeMax) {
        return kKroCodeMax;
    }
    return q;
}

KroCodeStruct KROLookupClampInput(KroCodeStruct input) {
    return {KROLookupClampCode(input.c0), KROLookupClampCode(input.c1),
            KROLookupClampCode(input.c2)};
}

// floor(sum / 256) of the 32-bit weighted sum: the arithmetic shift sum >> 8,
// written so that it is defined for negative sums on every compiler.
int32_t KROLookupFloorDiv256(int32_t sum) {
    if (sum >= 0) {
        return sum / 256;
    }
    return -1 - (-1 - sum) / 256;
}

// w0*v0 + w1*v1 + w2*v2 + w3*v3 + 128 with 32-bit wrap-around, then >> 8.
// The products are formed unsigned so that a table holding codes far outside
// 0..4095 wraps as 32-bit arithmetic does instead of overflowing; for codes
// in 0..4095 the sum lies in 0..1,048,448 and nothing wraps.
int32_t KROLookupBlend(const int32_t* weights, int32_t v0, int32_t v1, int32_t v2, int32_t v3) {
    const uint32_t sum = static_cast<uint32_t>(weights[0]) * static_cast<uint32_t>(v0) +
                         static_cast<uint32_t>(weights[1]) * static_cast<uint32_t>(v1) +
                         static_cast<uint32_t>(weights[2]) * static_cast<uint32_t>(v2) +
                         static_cast<uint32_t>(weights[3]) * static_cast<uint32_t>(v3) + 128u;
    int32_t signedSum;
    std::memcpy(&signedSum, &sum, sizeof signedSum);
    return KROLookupFloorDiv256(signedSum);
}

int32_t KROLookupMax(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t KROLookupMin(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

int32_t KROLutGatherCorners(KroCodeStruct input, const KroCodeStruct* table,
                            KroCodeStruct* corners) {
    const KroCodeStruct q = KROLookupClampInput(input);
    const int32_t n = KRONodeIndex(q.c0 >> 8, q.c1 >> 8, q.c2 >> 8);
    corners[0] = table[n];
    corners[1] = table[n + 289];
    corners[2] = table[n + 306];
    corners[3] = table[n + 17];
    corners[4] = table[n + 1];
    corners[5] = table[n + 290];
    corners[6] = table[n + 307];
    corners[7] = table[n + 18];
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

int32_t KROLutTetrahedral(KroCodeStruct input, const KroCodeStruct* table, KroCodeStruct* out) {
    const KroCodeStruct q = KROLookupClampInput(input);
    const KroCodeStruct fractions = {q.c0 & 255, q.c1 & 255, q.c2 & 255};

    KroCodeStruct corners[8];
    KROLutGatherCorners(q, table, corners);
    KroCodeStruct vertices[4];
    KROLutSelectTetrahedron(&fractions, corners, vertices);
    int32_t weights[4];
    KROLutTetraWeights(&fractions, 256, weights);

    out->c0 = KROLookupBlend(weights, vertices[0].c0, vertices[1].c0, vertices[2].c0,
                             vertices[3].c0);
    out->c1 = KROLookupBlend(weights, vertices[0].c1, vertices[1].c1, vertices[2].c1,
                             vertices[3].c1);
    out->c2 = KROLookupBlend(weights, vertices[0].c2, vertices[1].c2, vertices[2].c2,
                             vertices[3].c2);
    return 1;
}

int32_t KROLutApply(const KroCodeStruct* input, const KroCodeStruct* table, KroCodeStruct* output) {
    // The input entry is copied before its output entry is written, so the
    // output array may be the input array itself.
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct q = input[i];
        KROLutTetrahedral(q, table, &output[i]);
    }
    return 1;
}
