// Tetrahedral lookup of code triples through a table, in integer arithmetic.
// Each channel code splits into a cell index (code >> 8) and a fraction
// (code & 255); every cell is 256 codes wide, so node 16 counts as code 4096.
// The cell is cut into six tetrahedra along its diagonal from corner 0 to
// corner 6, and the input is blended from the four vertices of its own one.

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

constexpr int16_t kKroCornerOffsets[8] = {0, 289, 306, 17, 1, 290, 307, 18};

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
    int32_t base;      // node of corner 0 (V0); V3 is base + 307
    int32_t v1;        // node of V1
    int32_t v2;        // node of V2
    uint32_t w[4];     // weights of V0 to V3
};

KroTetraStruct KROLookupTetra(KroCodeStruct input) {
    const int32_t q0 = KROLookupClampCode(input.c0);
    const int32_t q1 = KROLookupClampCode(input.c1);
    const int32_t q2 = KROLookupClampCode(input.c2);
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
    const KroCodeStruct& d = table[t.base + 307];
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

int32_t KROLutApplyArrayScalar(const KroCodeStruct* input, int32_t count,
                               const KroCodeStruct* table, KroCodeStruct* output) {
    for (int32_t i = 0; i < count; ++i) {
        const KroCodeStruct q = input[i];
        KROLookupScalar(q, table, &output[i]);
    }
    return 1;
}

#if defined(__x86_64__)
namespace {

// Eight lookups at once with AVX2, lane by lane the arithmetic of
// KROLookupScalar: the same clamp, cell and fractions, the row of the
// vertex table as blends on the comparison masks, the weights from the
// sorted fractions, 32-bit wrap-around products and sums, and the
// arithmetic shift that is the floor of the sum over 256. The eight input
// triples are read (24 codes, de-interleaved by permutes) before the eight
// results are written, so the output may be the input array itself.
#define KRO_AVX2 __attribute__((target("avx2")))

KRO_AVX2 __m256i KROLanes(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                          int32_t g, int32_t h) {
    return _mm256_setr_epi32(a, b, c, d, e, f, g, h);
}

// Three vectors of 24 consecutive codes, regrouped: `first` lanes 0..7 take
// codes from v0, v1 and v2 by the index vectors, blended by the two masks.
template <int kMask1, int kMask2>
KRO_AVX2 __m256i KROShuffle3(__m256i v0, __m256i v1, __m256i v2, __m256i i0, __m256i i1,
                             __m256i i2) {
    const __m256i a = _mm256_permutevar8x32_epi32(v0, i0);
    const __m256i b = _mm256_permutevar8x32_epi32(v1, i1);
    const __m256i c = _mm256_permutevar8x32_epi32(v2, i2);
    return _mm256_blend_epi32(_mm256_blend_epi32(a, b, kMask1), c, kMask2);
}

KRO_AVX2 void KROLookupAvx2Eight(const KroCodeStruct* input, const KroCodeStruct* table,
                                 KroCodeStruct* output) {
    const int32_t* in = &input[0].c0;
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16));
    // Channel j of triple i is code 3 i + j of the 24.
    const __m256i raw0 = KROShuffle3<0x38, 0xC0>(v0, v1, v2, KROLanes(0, 3, 6, 0, 0, 0, 0, 0),
                                                 KROLanes(0, 0, 0, 1, 4, 7, 0, 0),
                                                 KROLanes(0, 0, 0, 0, 0, 0, 2, 5));
    const __m256i raw1 = KROShuffle3<0x18, 0xE0>(v0, v1, v2, KROLanes(1, 4, 7, 0, 0, 0, 0, 0),
                                                 KROLanes(0, 0, 0, 2, 5, 0, 0, 0),
                                                 KROLanes(0, 0, 0, 0, 0, 0, 3, 6));
    const __m256i raw2 = KROShuffle3<0x1C, 0xE0>(v0, v1, v2, KROLanes(2, 5, 0, 0, 0, 0, 0, 0),
                                                 KROLanes(0, 0, 0, 3, 6, 0, 0, 0),
                                                 KROLanes(0, 0, 0, 0, 0, 1, 4, 7));

    const __m256i zero = _mm256_setzero_si256();
    const __m256i codeMax = _mm256_set1_epi32(kKroCodeMax);
    const __m256i byte = _mm256_set1_epi32(255);
    const __m256i q0 = _mm256_max_epi32(_mm256_min_epi32(raw0, codeMax), zero);
    const __m256i q1 = _mm256_max_epi32(_mm256_min_epi32(raw1, codeMax), zero);
    const __m256i q2 = _mm256_max_epi32(_mm256_min_epi32(raw2, codeMax), zero);
    const __m256i fa = _mm256_and_si256(q0, byte);
    const __m256i fb = _mm256_and_si256(q1, byte);
    const __m256i fc = _mm256_and_si256(q2, byte);
    const __m256i base = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(q0, 8), _mm256_set1_epi32(kKroStrideA)),
                         _mm256_mullo_epi32(_mm256_srai_epi32(q1, 8), _mm256_set1_epi32(kKroStrideB))),
        _mm256_srai_epi32(q2, 8));

    // Rows 1 to 3 when fb < fc, else rows 4 to 6 (see KRORowOffsets).
    const __m256i bcLess = _mm256_cmpgt_epi32(fc, fb);
    const __m256i abLess = _mm256_cmpgt_epi32(fb, fa);
    const __m256i acLess = _mm256_cmpgt_epi32(fc, fa);
    const __m256i acGreater = _mm256_cmpgt_epi32(fa, fc);
    const __m256i abGreater = _mm256_cmpgt_epi32(fa, fb);
    const __m256i v1Low = _mm256_blendv_epi8(_mm256_set1_epi32(290), _mm256_set1_epi32(18), abLess);
    const __m256i v1High = _mm256_blendv_epi8(_mm256_set1_epi32(18), _mm256_set1_epi32(306), acGreater);
    const __m256i offset1 = _mm256_blendv_epi8(v1High, v1Low, bcLess);
    const __m256i v2Low = _mm256_blendv_epi8(_mm256_set1_epi32(289), _mm256_set1_epi32(1),
                                             _mm256_or_si256(abLess, acLess));
    const __m256i v2High = _mm256_blendv_epi8(_mm256_set1_epi32(17), _mm256_set1_epi32(289),
                                              _mm256_and_si256(acGreater, abGreater));
    const __m256i offset2 = _mm256_blendv_epi8(v2High, v2Low, bcLess);

    const __m256i high = _mm256_max_epi32(_mm256_max_epi32(fa, fb), fc);
    const __m256i low = _mm256_min_epi32(_mm256_min_epi32(fa, fb), fc);
    const __m256i mid = _mm256_sub_epi32(
        _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(fa, fb), fc), high), low);
    const __m256i w0 = _mm256_sub_epi32(_mm256_set1_epi32(256), high);
    const __m256i w1 = _mm256_sub_epi32(mid, low);
    const __m256i w2 = _mm256_sub_epi32(high, mid);
    const __m256i w3 = low;

    // The vertices' entries and the weights per lookup, for the blend below.
    alignas(32) int32_t vertex[4][8];
    alignas(32) int32_t weight[4][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(vertex[0]), base);
    _mm256_store_si256(reinterpret_cast<__m256i*>(vertex[1]), _mm256_add_epi32(base, offset1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(vertex[2]), _mm256_add_epi32(base, offset2));
    _mm256_store_si256(reinterpret_cast<__m256i*>(vertex[3]),
                       _mm256_add_epi32(base, _mm256_set1_epi32(307)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(weight[0]), w0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(weight[1]), w1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(weight[2]), w2);
    _mm256_store_si256(reinterpret_cast<__m256i*>(weight[3]), w3);

    // Each lookup blends its four vertices as whole entries, the three
    // channels side by side (the fourth lane is unused). An entry is read
    // with the code after it, except V3, which may be the table's last
    // entry and is read with the code before it instead.
    const int32_t* codes = &table[0].c0;
    int32_t* out = &output[0].c0;
    const __m128i rounding = _mm_set1_epi32(128);
    for (int32_t l = 0; l < 8; ++l) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + 3 * vertex[0][l]));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + 3 * vertex[1][l]));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + 3 * vertex[2][l]));
        const __m128i d = _mm_srli_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + 3 * vertex[3][l] - 1)), 4);
        __m128i sum = _mm_mullo_epi32(a, _mm_set1_epi32(weight[0][l]));
        sum = _mm_add_epi32(sum, _mm_mullo_epi32(b, _mm_set1_epi32(weight[1][l])));
        sum = _mm_add_epi32(sum, _mm_mullo_epi32(c, _mm_set1_epi32(weight[2][l])));
        sum = _mm_add_epi32(sum, _mm_mullo_epi32(d, _mm_set1_epi32(weight[3][l])));
        const __m128i result = _mm_srai_epi32(_mm_add_epi32(sum, rounding), 8);
        // Eight bytes and four: the lane after the triple is not written.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * l), result);
        out[3 * l + 2] = _mm_extract_epi32(result, 2);
    }
}

KRO_AVX2 void KROLutApplyArrayAvx2(const KroCodeStruct* input, int32_t count,
                                   const KroCodeStruct* table, KroCodeStruct* output) {
    int32_t i = 0;
    for (; count - i >= 8; i += 8) {
        KROLookupAvx2Eight(input + i, table, output + i);
    }
    for (; i < count; ++i) {
        const KroCodeStruct q = input[i];
        KROLookupScalar(q, table, &output[i]);
    }
}

#undef KRO_AVX2

}  // namespace
#endif

int32_t KROLutApplyArray(const KroCodeStruct* input, int32_t count, const KroCodeStruct* table,
                         KroCodeStruct* output) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        KROLutApplyArrayAvx2(input, count, table, output);
        return 1;
    }
#endif
    return KROLutApplyArrayScalar(input, count, table, output);
}

const char* KROLutApplyPath() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        return "avx2";
    }
#endif
    return "scalar";
}

int32_t KROLutApply(const KroCodeStruct* input, const KroCodeStruct* table, KroCodeStruct* output) {
    // Each input entry is read before its output entry is written, so the
    // output array may be the input array itself.
    return KROLutApplyArray(input, kKroNodeCount, table, output);
}
