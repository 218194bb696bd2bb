// The lookup's AVX2 path: eight lookups at once, bit-identical to the scalar
// path of kro_lookup.cpp. Without x86-64 it is the scalar path itself.
#include "engine/kro_lookup.h"

#if defined(__x86_64__)
#include <immintrin.h>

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
    // The corners' node offsets from the lower one (a, b, c the axes of
    // channels 0, 1, 2; axis c's stride is 1).
    const __m256i cornerA = _mm256_set1_epi32(kKroStrideA);
    const __m256i cornerB = _mm256_set1_epi32(kKroStrideB);
    const __m256i cornerC = _mm256_set1_epi32(1);
    const __m256i cornerAB = _mm256_set1_epi32(kKroStrideA + kKroStrideB);
    const __m256i cornerAC = _mm256_set1_epi32(kKroStrideA + 1);
    const __m256i cornerBC = _mm256_set1_epi32(kKroStrideB + 1);
    const __m256i v1Low = _mm256_blendv_epi8(cornerAC, cornerBC, abLess);
    const __m256i v1High = _mm256_blendv_epi8(cornerBC, cornerAB, acGreater);
    const __m256i offset1 = _mm256_blendv_epi8(v1High, v1Low, bcLess);
    const __m256i v2Low = _mm256_blendv_epi8(cornerA, cornerC, _mm256_or_si256(abLess, acLess));
    const __m256i v2High =
        _mm256_blendv_epi8(cornerB, cornerA, _mm256_and_si256(acGreater, abGreater));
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
                       _mm256_add_epi32(base, _mm256_set1_epi32(kKroGrayStride)));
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

}  // namespace

KRO_AVX2 void KROLutApplyArrayAvx2(const KroCodeStruct* input, int32_t count,
                                   const KroCodeStruct* table, KroCodeStruct* output) {
    int32_t i = 0;
    for (; count - i >= 8; i += 8) {
        KROLookupAvx2Eight(input + i, table, output + i);
    }
    for (; i < count; ++i) {
        const KroCodeStruct q = input[i];
        KROLutTetrahedral(q, table, &output[i]);
    }
}

#undef KRO_AVX2

#else

void KROLutApplyArrayAvx2(const KroCodeStruct* input, int32_t count, const KroCodeStruct* table,
                          KroCodeStruct* output) {
    KROLutApplyArrayScalar(input, count, table, output);
}

#endif
