// Panel model of the engine: for src/engine/, the tools, tests and benchmarks.
//
// The per-channel gamma estimated from the measurement set and the forward
// model that predicts the XYZ the panel shows for any code triple: the
// reference form (kro_panel.cpp, every prediction from the measurement set)
// and the fast form (kro_panel_fast.cpp, from a context prepared once per
// generation), bit-identical to each other. Nothing here validates its
// input or reports anything; the measurement set is only read.
#ifndef KRO_ENGINE_KRO_PANEL_H
#define KRO_ENGINE_KRO_PANEL_H

#include <cmath>
#include <cstdint>

#include "engine/kro_types.h"

// The gamma triple of the measurement set into *gamma: for channel n, with
// Y1, Y2, Y3 the luminances of its ramp patches at levels 1, 2, 3 (patches
// 16, 32, 48; 4, 8, 12; 1, 2, 3), ((0 + ln(Y2 / Y1) / ln 2) +
// ln(Y3 / Y2) / ln 1.5) * 0.5. Nothing else of the set is read. Ramps in
// the ratio 1 : 4 : 9 give exactly 2; equal luminances give 0, a falling
// ramp a negative exponent, a zero or negative luminance an infinite or
// NaN one. Always 1.
int32_t KROEstimateGamma(const KroMeasureStruct* measure, KroTripleStruct* gamma);

// The warped coordinates of grid levels (a, b, c) into *result: per channel
// n, KROWarpCode(1365 l(n), g(n)), the product formed exactly (as 64-bit
// integers). Level 0 gives 0 and level 3 gives 4095 for a positive
// exponent. Always 1.
int32_t KROGridNodeCode(int32_t a, int32_t b, int32_t c, const KroTripleStruct* gamma,
                        KroTripleStruct* result);

// The XYZ the panel shows at the code triple *codes (doubles, on the
// 0..4095 scale) into *xyz: the grid cell holding the codes (cell index
// floor(q / 1365), 2 for q = 4095), its eight corner patches as XYZ
// (KROGridPatchXyz), blended by KROTrilinearXyz in gamma-warped
// coordinates. A code outside 0..4095 is first clamped into it, so the
// cell lies inside the grid; a NaN code selects cell 0 and gives a NaN
// prediction. The exponents must be positive: a zero one makes the cell's
// span 0 and the prediction NaN or infinite. Grid codes give the grid
// patch's XYZ up to rounding. Always 1.
int32_t KROPredictXyz(const KroMeasureStruct* measure, const KroTripleStruct* codes,
                      const KroTripleStruct* gamma, KroTripleStruct* xyz);

// Trilinear blend of eight corner values (in corner order: the lower
// channel-2 face (0,0,0), (1,0,0), (1,1,0), (0,1,0), then the upper face
// alike) at the warped point, into *xyz: along channel 0, then 1, then 2,
// each edge as (lower (span - w + bound) + upper (w - bound)) / span. The
// spans are read from corners 1, 3 and 4 against corner 0, the channel-0
// lower bounds from corners 0, 3, 4, 7; a zero span gives NaN or infinity.
// The point is not limited to the cell (it extrapolates). Always 1.
int32_t KROTrilinearXyz(const KroTripleStruct* warped, const KroTripleStruct* cornerValues,
                        const KroTripleStruct* cornerCoords, KroTripleStruct* xyz);

// XYZ of grid patch (a, b, c) (KROGridPatchIndex) into *xyz, converted from
// its xyY by KROXyyToXyz (a patch with x or y 0 gives (0, 0, 0)). Levels
// outside 0..3 are clamped into the grid. Always 1.
int32_t KROGridPatchXyz(const KroMeasureStruct* measure, int32_t a, int32_t b, int32_t c,
                        KroTripleStruct* xyz);

// Warped coordinate of code q for exponent g: pow(q / 4095, g) * 4095. Both
// forms of the model warp through this one expression.
inline double KROWarpCode(double q, double g) {
    return std::pow(q / 4095.0, g) * 4095.0;
}

// The fast form. What depends only on the measurement set and the gamma
// triple (the warped code of every grid level per channel, the XYZ of every
// grid patch) is computed once, with the same expressions as KROPredictXyz,
// into this record on the caller's stack; predictions from it are
// bit-identical to KROPredictXyz's.
struct KroPanelContextStruct {
    double gamma[3];
    double bound[3][4];                // warped code of grid level 0..3 per channel
    double grid[3][kKroGridPatches];   // X, Y, Z of grid patch 16 l0 + 4 l1 + l2
};

// Warped query codes of one solve, the last few per channel: a solve's
// codes often repeat from one evaluation to the next, and a repeated code's
// warped value is taken from here instead of from pow again. Lives on the
// solver's stack; KROInitWarpCache empties it.
constexpr int32_t kKroWarpCacheSlots = 2;
struct KroWarpCacheStruct {
    uint64_t key[3][kKroWarpCacheSlots];  // bits of the clamped code
    double warped[3][kKroWarpCacheSlots];
    int32_t used[3];
    int32_t next[3];
};

// Fills *context from the measurement set and the gamma triple (copied: the
// context keeps no pointer to either).
void KROInitPanelContext(const KroMeasureStruct* measure, const KroTripleStruct* gamma,
                         KroPanelContextStruct* context);
// Empties the cache: no code is known yet.
void KROInitWarpCache(KroWarpCacheStruct* cache);
// KROPredictXyz(measure, codes, gamma, xyz) for the context's measurement
// set and gamma, bit for bit, clamping and NaN included.
void KROPredictXyzFast(const KroPanelContextStruct* context, const KroTripleStruct* codes,
                       KroTripleStruct* xyz);
// The four predictions of a Newton evaluation: *base at the codes, and
// probes[0..2] at the codes with channel j replaced by moved's channel j.
// Each is bit-identical to KROPredictXyz at those codes; what the probes
// share with the base prediction is computed once. `cache` may be null (no
// cache); a cache must belong to one context, and it remembers the codes
// warped here.
void KROPredictXyzProbes(const KroPanelContextStruct* context, KroWarpCacheStruct* cache,
                         const KroTripleStruct* codes, const KroTripleStruct* moved,
                         KroTripleStruct* base, KroTripleStruct* probes);

#endif  // KRO_ENGINE_KRO_PANEL_H
