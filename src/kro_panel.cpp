// Panel model: per-channel gamma from the measured single-channel ramps, and
// the forward model that predicts XYZ for a code triple by trilinear
// interpolation of the measured 4x4x4 grid in gamma-warped coordinates.
#include <cstring>

#include "kro_internal.h"

namespace {

// ln 2 and ln 1.5: the code ratios of grid levels 2 : 1 and 3 : 2.
constexpr double kKroLnRatio21 = 0.6931471805599453;
constexpr double kKroLnRatio32 = 0.4054651081081644;

// Level offsets (channel 0, 1, 2) of the eight cell corners from the cell's
// lower levels: the lower channel-2 face, then the upper face.
constexpr int32_t kKroCornerCount = 8;
constexpr int32_t kKroCornerOffset[kKroCornerCount][3] = {
    {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
    {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
};

double* KROComponent(KroTripleStruct* triple, int32_t n) {
    return (n == 0) ? &triple->c0 : ((n == 1) ? &triple->c1 : &triple->c2);
}

double KROComponent(const KroTripleStruct* triple, int32_t n) {
    return (n == 0) ? triple->c0 : ((n == 1) ? triple->c1 : triple->c2);
}

// Warped coordinate of code q for exponent g: 4095 (q / 4095)^g.
double KROWarp(double q, double g) {
    return std::pow(q / 4095.0, g) * 4095.0;
}

// Grid level 0..3 of one channel, so that a level never leaves the grid.
int32_t KROClampLevel(int32_t level) {
    return (level < 0) ? 0 : ((level > 3) ? 3 : level);
}

// Blend along one axis between a lower and an upper value, the lower term
// first, divided by the span afterwards.
double KROEdgeBlend(double lower, double upper, double span, double w, double bound) {
    return (lower * ((span - w) + bound) + upper * (w - bound)) / span;
}

// One component of the trilinear blend.
double KROTrilinearComponent(double KroTripleStruct::*component, const KroTripleStruct* values,
                             const KroTripleStruct* coords, double w0, double w1, double w2) {
    const double d0 = coords[1].c0 - coords[0].c0;
    const double d1 = coords[3].c1 - coords[0].c1;
    const double d2 = coords[4].c2 - coords[0].c2;
    const double b1 = coords[0].c1;
    const double b2 = coords[0].c2;

    const double e01 = KROEdgeBlend(values[0].*component, values[1].*component, d0, w0,
                                    coords[0].c0);
    const double e32 = KROEdgeBlend(values[3].*component, values[2].*component, d0, w0,
                                    coords[3].c0);
    const double e45 = KROEdgeBlend(values[4].*component, values[5].*component, d0, w0,
                                    coords[4].c0);
    const double e76 = KROEdgeBlend(values[7].*component, values[6].*component, d0, w0,
                                    coords[7].c0);
    const double f0 = KROEdgeBlend(e01, e32, d1, w1, b1);
    const double f1 = KROEdgeBlend(e45, e76, d1, w1, b1);
    return KROEdgeBlend(f0, f1, d2, w2, b2);
}

}  // namespace

// Exponent of each channel: the mean of the slopes of ln Y over ln code
// between levels 1 and 2 and between levels 2 and 3 of its ramp.
int32_t KROEstimateGamma(const KroMeasureStruct* measure, KroTripleStruct* gamma) {
    KroTripleStruct result = {0.0, 0.0, 0.0};
    for (int32_t n = 0; n < 3; ++n) {
        double lum[4];
        for (int32_t level = 1; level <= 3; ++level) {
            const int32_t patch = KROGridPatchIndex(n == 0 ? level : 0, n == 1 ? level : 0,
                                                    n == 2 ? level : 0);
            lum[level] = measure->patch[patch].c2;
        }
        const double e1 = std::log(lum[2] / lum[1]) / kKroLnRatio21;
        const double e2 = std::log(lum[3] / lum[2]) / kKroLnRatio32;
        double* g = KROComponent(&result, n);
        *g = ((*g + e1) + e2) * 0.5;
    }
    *gamma = result;
    return 1;
}

// Warped coordinates of grid levels (a, b, c). The product level * 1365 is
// formed in 64 bits, which equals the 32-bit product wherever that exists.
int32_t KROGridNodeCode(int32_t a, int32_t b, int32_t c, const KroTripleStruct* gamma,
                        KroTripleStruct* result) {
    const int32_t level[3] = {a, b, c};
    KroTripleStruct out;
    for (int32_t n = 0; n < 3; ++n) {
        const double code = static_cast<double>(static_cast<int64_t>(level[n]) * kKroGridStep);
        *KROComponent(&out, n) = KROWarp(code, KROComponent(gamma, n));
    }
    *result = out;
    return 1;
}

// Predicted XYZ of a code triple. A code outside 0..4095 is first clamped
// into that range, so the cell always lies inside the grid; a NaN code
// stays NaN (cell 0, NaN prediction).
int32_t KROPredictXyz(const KroMeasureStruct* measure, const KroTripleStruct* codes,
                      const KroTripleStruct* gamma, KroTripleStruct* xyz) {
    int32_t cell[3];
    double warped[3];
    double lo[3];
    double hi[3];
    for (int32_t n = 0; n < 3; ++n) {
        const double g = KROComponent(gamma, n);
        // Argument order keeps a NaN code: each helper returns its first
        // argument when the comparison is unordered.
        const double q = KROMaxValue(KROMinValue(KROComponent(codes, n), 4095.0), 0.0);
        int32_t i = KROTruncateToInt(std::floor(q / 1365.0));
        if (q == 4095.0) {
            i = i - 1;
        }
        cell[n] = i;
        warped[n] = KROWarp(q, g);
        lo[n] = KROWarp(static_cast<double>(kKroGridStep * i), g);
        hi[n] = KROWarp(static_cast<double>(kKroGridStep * i + kKroGridStep), g);
    }

    KroTripleStruct values[kKroCornerCount];
    KroTripleStruct coords[kKroCornerCount];
    for (int32_t k = 0; k < kKroCornerCount; ++k) {
        const int32_t* offset = kKroCornerOffset[k];
        KROGridPatchXyz(measure, cell[0] + offset[0], cell[1] + offset[1], cell[2] + offset[2],
                        &values[k]);
        for (int32_t n = 0; n < 3; ++n) {
            *KROComponent(&coords[k], n) = (offset[n] == 0) ? lo[n] : hi[n];
        }
    }
    const KroTripleStruct w = {warped[0], warped[1], warped[2]};
    return KROTrilinearXyz(&w, values, coords, xyz);
}

// Trilinear blend of eight corner values (in corner order) at the warped
// point, channel 0 first, then channel 1, then channel 2.
int32_t KROTrilinearXyz(const KroTripleStruct* warped, const KroTripleStruct* cornerValues,
                        const KroTripleStruct* cornerCoords, KroTripleStruct* xyz) {
    const double w0 = warped->c0;
    const double w1 = warped->c1;
    const double w2 = warped->c2;
    KroTripleStruct out;
    out.c0 = KROTrilinearComponent(&KroTripleStruct::c0, cornerValues, cornerCoords, w0, w1, w2);
    out.c1 = KROTrilinearComponent(&KroTripleStruct::c1, cornerValues, cornerCoords, w0, w1, w2);
    out.c2 = KROTrilinearComponent(&KroTripleStruct::c2, cornerValues, cornerCoords, w0, w1, w2);
    *xyz = out;
    return 1;
}

// XYZ of grid patch (a, b, c); levels outside 0..3 are clamped into the grid.
int32_t KROGridPatchXyz(const KroMeasureStruct* measure, int32_t a, int32_t b, int32_t c,
                        KroTripleStruct* xyz) {
    const KroTripleStruct& patch =
        measure->patch[KROGridPatchIndex(KROClampLevel(a), KROClampLevel(b), KROClampLevel(c))];
    KroTripleStruct out;
    KROXyyToXyz(&out.c0, &out.c1, &out.c2, patch.c0, patch.c1, patch.c2);
    *xyz = out;
    return 1;
}

// ---------------------------------------------------------------------------
// Fast path: the same arithmetic as KROPredictXyz, operation for operation,
// with the grid levels' warped codes and the grid patches' XYZ taken from a
// context prepared once, the warped query codes that repeat within a solve
// taken from its cache, and the parts of a Newton evaluation's four
// predictions that do not change between them computed once.
// ---------------------------------------------------------------------------

namespace {

// Two doubles in one register (SSE2 on x86-64, NEON on arm64). Every lane
// operation is the IEEE operation of its scalar form, rounded alike.
typedef double KroPairV __attribute__((vector_size(16)));

KroPairV KROPairLoad(const double* p) {
    KroPairV v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

KroPairV KROPairOf(double v) {
    const KroPairV pair = {v, v};
    return pair;
}

// One channel of a prediction: the cell's lower grid level, its span in
// warped coordinates and the weights of its lower and upper bound at the
// warped query coordinate W, formed as (span - W) + lower bound and
// W - lower bound.
struct KroAxisStruct {
    int32_t lower;
    double span;
    double weightLow;
    double weightHigh;
};

// The bits of a double, so that a cached code matches only the same value
// (-0 and +0 apart, NaN matching itself).
uint64_t KROBitsOf(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// pow(q / 4095, g) * 4095, from the cache when this solve has already
// warped the same code on this channel.
double KROCachedWarp(const KroPanelContextStruct* context, KroWarpCacheStruct* cache, int32_t n,
                     double q) {
    if (cache == nullptr) {
        return KROWarp(q, context->gamma[n]);
    }
    const uint64_t key = KROBitsOf(q);
    for (int32_t k = 0; k < cache->used[n]; ++k) {
        if (cache->key[n][k] == key) {
            return cache->warped[n][k];
        }
    }
    const double warped = KROWarp(q, context->gamma[n]);
    const int32_t slot = cache->next[n];
    cache->key[n][slot] = key;
    cache->warped[n][slot] = warped;
    cache->next[n] = (slot + 1) % kKroWarpCacheSlots;
    if (cache->used[n] < kKroWarpCacheSlots) {
        cache->used[n] = cache->used[n] + 1;
    }
    return warped;
}

KroAxisStruct KROPanelAxis(const KroPanelContextStruct* context, KroWarpCacheStruct* cache,
                           int32_t n, double code) {
    const double q = KROMaxValue(KROMinValue(code, 4095.0), 0.0);
    int32_t i = KROTruncateToInt(std::floor(q / 1365.0));
    if (q == 4095.0) {
        i = i - 1;
    }
    // q lies in 0..4095 or is NaN, so i is 0, 1 or 2 (NaN gives 0; a q
    // below 4095 divides to below 3): the cell lies inside the grid.
    const double warped = KROCachedWarp(context, cache, n, q);
    const double lo = context->bound[n][i];
    const double hi = context->bound[n][i + 1];
    KroAxisStruct axis;
    axis.lower = i;
    axis.span = hi - lo;
    axis.weightLow = (axis.span - warped) + lo;
    axis.weightHigh = warped - lo;
    return axis;
}

KroPairV KROAxisBlend(KroPairV lower, KroPairV upper, const KroAxisStruct& axis) {
    return (lower * KROPairOf(axis.weightLow) + upper * KROPairOf(axis.weightHigh)) /
           KROPairOf(axis.span);
}

// The blend of a cell in stages, per component X, Y, Z: edge[c][0] holds
// the channel-0 edges (0, 1) and (4, 5), edge[c][1] the edges (3, 2) and
// (7, 6); face[c] the channel-1 blends of the lower and upper channel-2
// faces. The pairs keep the channel-2 lower and upper level side by side.
struct KroCellBlendStruct {
    KroPairV edge[3][2];
    KroPairV face[3];
};

void KROBlendEdges(const KroPanelContextStruct* context, const KroAxisStruct& a0,
                   const KroAxisStruct& a1, const KroAxisStruct& a2, KroCellBlendStruct* cell) {
    const int32_t lower = KROGridPatchIndex(a0.lower, a1.lower, a2.lower);
    const int32_t upper = KROGridPatchIndex(a0.lower + 1, a1.lower, a2.lower);
    for (int32_t c = 0; c < 3; ++c) {
        const double* grid = context->grid[c];
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t step1 = KROGridPatchIndex(0, k, 0);
            cell->edge[c][k] = KROAxisBlend(KROPairLoad(grid + lower + step1),
                                            KROPairLoad(grid + upper + step1), a0);
        }
    }
}

void KROBlendFaces(const KroAxisStruct& a1, KroCellBlendStruct* cell) {
    for (int32_t c = 0; c < 3; ++c) {
        cell->face[c] = KROAxisBlend(cell->edge[c][0], cell->edge[c][1], a1);
    }
}

double KROBlendComponent(KroPairV face, const KroAxisStruct& a2) {
    return (face[0] * a2.weightLow + face[1] * a2.weightHigh) / a2.span;
}

void KROBlendResult(const KroCellBlendStruct& cell, const KroAxisStruct& a2, KroTripleStruct* xyz) {
    KroTripleStruct out;
    out.c0 = KROBlendComponent(cell.face[0], a2);
    out.c1 = KROBlendComponent(cell.face[1], a2);
    out.c2 = KROBlendComponent(cell.face[2], a2);
    *xyz = out;
}

void KROBlendCell(const KroPanelContextStruct* context, const KroAxisStruct& a0,
                  const KroAxisStruct& a1, const KroAxisStruct& a2, KroCellBlendStruct* cell,
                  KroTripleStruct* xyz) {
    KROBlendEdges(context, a0, a1, a2, cell);
    KROBlendFaces(a1, cell);
    KROBlendResult(*cell, a2, xyz);
}

}  // namespace

int32_t KROInitPanelContext(const KroMeasureStruct* measure, const KroTripleStruct* gamma,
                            KroPanelContextStruct* context) {
    context->gamma[0] = gamma->c0;
    context->gamma[1] = gamma->c1;
    context->gamma[2] = gamma->c2;
    for (int32_t n = 0; n < 3; ++n) {
        for (int32_t level = 0; level < 4; ++level) {
            context->bound[n][level] =
                KROWarp(static_cast<double>(kKroGridStep * level), context->gamma[n]);
        }
    }
    for (int32_t l0 = 0; l0 < 4; ++l0) {
        for (int32_t l1 = 0; l1 < 4; ++l1) {
            for (int32_t l2 = 0; l2 < 4; ++l2) {
                KroTripleStruct xyz;
                KROGridPatchXyz(measure, l0, l1, l2, &xyz);
                const int32_t patch = KROGridPatchIndex(l0, l1, l2);
                context->grid[0][patch] = xyz.c0;
                context->grid[1][patch] = xyz.c1;
                context->grid[2][patch] = xyz.c2;
            }
        }
    }
    return 1;
}

int32_t KROInitWarpCache(KroWarpCacheStruct* cache) {
    for (int32_t n = 0; n < 3; ++n) {
        cache->used[n] = 0;
        cache->next[n] = 0;
    }
    return 1;
}

int32_t KROPredictXyzFast(const KroPanelContextStruct* context, const KroTripleStruct* codes,
                          KroTripleStruct* xyz) {
    const KroAxisStruct a0 = KROPanelAxis(context, nullptr, 0, codes->c0);
    const KroAxisStruct a1 = KROPanelAxis(context, nullptr, 1, codes->c1);
    const KroAxisStruct a2 = KROPanelAxis(context, nullptr, 2, codes->c2);
    KroCellBlendStruct cell;
    KROBlendCell(context, a0, a1, a2, &cell, xyz);
    return 1;
}

int32_t KROPredictXyzProbes(const KroPanelContextStruct* context, KroWarpCacheStruct* cache,
                            const KroTripleStruct* codes, const KroTripleStruct* moved,
                            KroTripleStruct* base, KroTripleStruct* probes) {
    const KroAxisStruct a0 = KROPanelAxis(context, cache, 0, codes->c0);
    const KroAxisStruct a1 = KROPanelAxis(context, cache, 1, codes->c1);
    const KroAxisStruct a2 = KROPanelAxis(context, cache, 2, codes->c2);
    KroCellBlendStruct cell;
    KROBlendCell(context, a0, a1, a2, &cell, base);

    // Channel 0 moved: every edge changes.
    KroCellBlendStruct probe;
    const KroAxisStruct m0 = KROPanelAxis(context, cache, 0, moved->c0);
    KROBlendCell(context, m0, a1, a2, &probe, &probes[0]);

    // Channel 1 moved: the channel-0 edges stay when the cell does.
    const KroAxisStruct m1 = KROPanelAxis(context, cache, 1, moved->c1);
    if (m1.lower == a1.lower) {
        probe = cell;
        KROBlendFaces(m1, &probe);
        KROBlendResult(probe, a2, &probes[1]);
    } else {
        KROBlendCell(context, a0, m1, a2, &probe, &probes[1]);
    }

    // Channel 2 moved: both faces stay when the cell does.
    const KroAxisStruct m2 = KROPanelAxis(context, cache, 2, moved->c2);
    if (m2.lower == a2.lower) {
        KROBlendResult(cell, m2, &probes[2]);
    } else {
        KROBlendCell(context, a0, a1, m2, &probe, &probes[2]);
    }
    return 1;
}
