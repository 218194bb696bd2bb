// Tetrahedral table lookup: for src/engine/, the tools, tests and benchmarks.
//
// The scalar reference path is kro_lookup.cpp; the AVX2 path, eight lookups
// at once and bit-identical to it, is kro_lookup_avx2.cpp. The path is
// chosen once per process.
#ifndef KRO_ENGINE_KRO_LOOKUP_H
#define KRO_ENGINE_KRO_LOOKUP_H

#include <cstdint>

#include "engine/kro_types.h"

int32_t KROLutApply(const KroCodeStruct* input, const KroCodeStruct* table, KroCodeStruct* output);
// KROLutTetrahedral of input[i] into output[i] for i = 0 to count - 1 (the
// output may be the input array itself); KROLutApply is this with 4913.
int32_t KROLutApplyArray(const KroCodeStruct* input, int32_t count, const KroCodeStruct* table,
                         KroCodeStruct* output);
int32_t KROLutTetrahedral(KroCodeStruct input, const KroCodeStruct* table, KroCodeStruct* out);
int32_t KROLutGatherCorners(KroCodeStruct input, const KroCodeStruct* table, KroCodeStruct* corners);
int32_t KROLutSelectTetrahedron(const KroCodeStruct* fractions, const KroCodeStruct* corners,
                                KroCodeStruct* vertices);
int32_t KROLutTetraWeights(const KroCodeStruct* fractions, int32_t width, int32_t* weights);

// The portable scalar path alone, whatever the machine offers: the
// reference of the tests and benchmarks.
int32_t KROLutApplyArrayScalar(const KroCodeStruct* input, int32_t count,
                               const KroCodeStruct* table, KroCodeStruct* output);
// The AVX2 path (kro_lookup_avx2.cpp), for processors that have it; the
// scalar path where the build has no x86-64 vector code.
int32_t KROLutApplyArrayAvx2(const KroCodeStruct* input, int32_t count,
                             const KroCodeStruct* table, KroCodeStruct* output);
// The path KROLutApplyArray takes on this machine: "avx2" or "scalar".
const char* KROLutApplyPath();

#endif  // KRO_ENGINE_KRO_LOOKUP_H
