// The forward model's fast form.
#include <cstring>

#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "engine/kro_panel.h"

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
        return KROWarpCode(q, context->gamma[n]);
    }
    const uint64_t key = KROBitsOf(q);
    for (int32_t k = 0; k < cache->used[n]; ++k) {
        if (cache->key[n][k] == key) {
            return cache->warped[n][k];
        }
    }
    const double warped = KROWarpCode(q, context->gamma[n]);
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

void KROInitPanelContext(const KroMeasureStruct* measure, const KroTripleStruct* gamma,
                         KroPanelContextStruct* context) {
    context->gamma[0] = gamma->c0;
    context->gamma[1] = gamma->c1;
    context->gamma[2] = gamma->c2;
    for (int32_t n = 0; n < 3; ++n) {
        for (int32_t level = 0; level < 4; ++level) {
            context->bound[n][level] =
                KROWarpCode(static_cast<double>(kKroGridStep * level), context->gamma[n]);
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
}

void KROInitWarpCache(KroWarpCacheStruct* cache) {
    for (int32_t n = 0; n < 3; ++n) {
        cache->used[n] = 0;
        cache->next[n] = 0;
    }
}

void KROPredictXyzFast(const KroPanelContextStruct* context, const KroTripleStruct* codes,
                       KroTripleStruct* xyz) {
    const KroAxisStruct a0 = KROPanelAxis(context, nullptr, 0, codes->c0);
    const KroAxisStruct a1 = KROPanelAxis(context, nullptr, 1, codes->c1);
    const KroAxisStruct a2 = KROPanelAxis(context, nullptr, 2, codes->c2);
    KroCellBlendStruct cell;
    KROBlendCell(context, a0, a1, a2, &cell, xyz);
}

void KROPredictXyzProbes(const KroPanelContextStruct* context, KroWarpCacheStruct* cache,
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
}
