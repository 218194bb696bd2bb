// Tetrahedral table lookup: for src/engine/, the tools, tests and benchmarks.
//
// Code triples mapped through a table of 4913 entries in node order, by
// tetrahedral interpolation in integer arithmetic. Each channel code q
// splits into the cell index q >> 8 and the fraction q & 255: every cell is
// 256 codes wide, so node 16 counts as code 4096 here (not 4095), and the
// identity table maps 4095 to 4094. Input codes outside 0..4095 are first
// clamped into that range, so no input reads outside the table. The table's
// codes are expected in 0..4095; other codes are blended in 32-bit
// wrap-around arithmetic (no overflow fault). The scalar reference path is
// kro_lookup.cpp; the AVX2 path, eight lookups at once and bit-identical to
// it, is kro_lookup_avx2.cpp. The path is chosen once per process. Nothing
// here keeps state: lookups may run on any number of threads while nobody
// writes the table or the outputs.
#ifndef KRO_ENGINE_KRO_LOOKUP_H
#define KRO_ENGINE_KRO_LOOKUP_H

#include <cstdint>

#include "engine/kro_types.h"

// output[i] = the lookup of input[i] in `table` (KROLutTetrahedral), for the
// 4913 entries i in ascending order. Each input entry is read before its
// output entry is written, so `output` may be `input` itself; it must not
// overlap the table. Always 1.
int32_t KROLutApply(const KroCodeStruct* input, const KroCodeStruct* table, KroCodeStruct* output);
// The same for `count` entries (none when count <= 0), on the machine's
// path; KROLutApply is this with 4913.
void KROLutApplyArray(const KroCodeStruct* input, int32_t count, const KroCodeStruct* table,
                      KroCodeStruct* output);
// The lookup of one triple into *out: the cell's corners (as
// KROLutGatherCorners), its tetrahedron (KROLutSelectTetrahedron), the
// weights with width 256 (KROLutTetraWeights), and per channel
// (w0 V0 + w1 V1 + w2 V2 + w3 V3 + 128) >> 8, the floor of the sum over 256.
// A triple on a node gives that node's entry. Always 1.
int32_t KROLutTetrahedral(KroCodeStruct input, const KroCodeStruct* table, KroCodeStruct* out);
// The eight entries of the input's cell into corners[0..7]: base node
// n = 289 (q0 >> 8) + 17 (q1 >> 8) + (q2 >> 8) of the clamped input, then
// n, n + 289, n + 306, n + 17, n + 1, n + 290, n + 307, n + 18 (steps on
// axes a, b, c: 000, 100, 110, 010, 001, 101, 111, 011). Always 1.
int32_t KROLutGatherCorners(KroCodeStruct input, const KroCodeStruct* table, KroCodeStruct* corners);
// The tetrahedron's vertices into vertices[0..3] from the fractions
// (fa, fb, fc) = fractions->c0, c1, c2 and the eight corners: V0 = corner 0,
// V3 = corner 6, and (V2, V1) from the first row that holds: fb < fc and
// fa < fb: (4, 7); fb < fc and fa < fc: (4, 5); fb < fc: (1, 5); fa <= fc:
// (3, 7); fa <= fb: (3, 2); otherwise (1, 2). Every ordering, ties
// included, falls in one row; a tie gives the vertex it decides weight 0.
// Always 1.
int32_t KROLutSelectTetrahedron(const KroCodeStruct* fractions, const KroCodeStruct* corners,
                                KroCodeStruct* vertices);
// The weights of the fractions for cell width `width` into weights[0..3]:
// width - max, mid - min, max - mid, min of the three fractions sorted
// (with width 256 and fractions in 0..255 each in 0..256, summing to 256).
// Always 1.
int32_t KROLutTetraWeights(const KroCodeStruct* fractions, int32_t width, int32_t* weights);

// The portable scalar path alone, whatever the machine offers: the
// reference of the tests and benchmarks. As KROLutApplyArray.
void KROLutApplyArrayScalar(const KroCodeStruct* input, int32_t count, const KroCodeStruct* table,
                            KroCodeStruct* output);
// The AVX2 path (kro_lookup_avx2.cpp), for processors that have it (the
// caller checks KROCpuHasAvx2); the scalar path where the build has no
// x86-64 vector code. As KROLutApplyArray.
void KROLutApplyArrayAvx2(const KroCodeStruct* input, int32_t count, const KroCodeStruct* table,
                          KroCodeStruct* output);
// The path KROLutApplyArray takes on this machine: "avx2" or "scalar" (a
// string literal).
const char* KROLutApplyPath();

#endif  // KRO_ENGINE_KRO_LOOKUP_H
