// Panel model of the engine: for src/engine/, the tools, tests and benchmarks.
//
// The per-channel gamma estimated from the measurement set and the forward
// model that predicts the XYZ the panel shows for any code triple: the
// reference form (kro_panel.cpp, every prediction from the measurement set)
// and the fast form (kro_panel_fast.cpp, from a context prepared once per
// generation), bit-identical to each other.
#ifndef KRO_ENGINE_KRO_PANEL_H
#define KRO_ENGINE_KRO_PANEL_H

#include <cmath>
#include <cstdint>

#include "engine/kro_types.h"

int32_t KROEstimateGamma(const KroMeasureStruct* measure, KroTripleStruct* gamma);
int32_t KROGridNodeCode(int32_t a, int32_t b, int32_t c, const KroTripleStruct* gamma,
                        KroTripleStruct* result);
int32_t KROPredictXyz(const KroMeasureStruct* measure, const KroTripleStruct* codes,
                      const KroTripleStruct* gamma, KroTripleStruct* xyz);
int32_t KROTrilinearXyz(const KroTripleStruct* warped, const KroTripleStruct* cornerValues,
                        const KroTripleStruct* cornerCoords, KroTripleStruct* xyz);
int32_t KROGridPatchXyz(const KroMeasureStruct* measure, int32_t a, int32_t b, int32_t c,
                        KroTripleStruct* xyz);

// Warped coordinate of code q for exponent g: 4095 (q / 4095)^g. Both forms
// of the model warp through this one expression.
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

int32_t KROInitPanelContext(const KroMeasureStruct* measure, const KroTripleStruct* gamma,
                            KroPanelContextStruct* context);
int32_t KROInitWarpCache(KroWarpCacheStruct* cache);
// KROPredictXyz(measure, codes, gamma, xyz) from the context.
int32_t KROPredictXyzFast(const KroPanelContextStruct* context, const KroTripleStruct* codes,
                          KroTripleStruct* xyz);
// The four predictions of a Newton evaluation: `base` at the codes, and
// probes[j] at the codes with channel j replaced by moved's channel j. Each
// is bit-identical to KROPredictXyz at those codes; what the probes share
// with the base prediction is computed once.
int32_t KROPredictXyzProbes(const KroPanelContextStruct* context, KroWarpCacheStruct* cache,
                            const KroTripleStruct* codes, const KroTripleStruct* moved,
                            KroTripleStruct* base, KroTripleStruct* probes);

#endif  // KRO_ENGINE_KRO_PANEL_H
