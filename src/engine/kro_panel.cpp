// Panel model: per-channel gamma from the measured single-channel ramps, and
// the reference form of the forward model, which predicts XYZ for a code
// triple by trilinear interpolation of the measured 4x4x4 grid in
// gamma-warped coordinates. kro_panel_fast.cpp holds the fast form.
#include <cstring>

#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "engine/kro_panel.h"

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
        KROSetTripleAt(&result, n, ((KROTripleAt(result, n) + e1) + e2) * 0.5);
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
        KROSetTripleAt(&out, n, KROWarpCode(code, KROTripleAt(*gamma, n)));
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
        const double g = KROTripleAt(*gamma, n);
        // Argument order keeps a NaN code: each helper returns its first
        // argument when the comparison is unordered.
        const double q = KROMaxValue(KROMinValue(KROTripleAt(*codes, n), 4095.0), 0.0);
        int32_t i = KROTruncateToInt(std::floor(q / 1365.0));
        if (q == 4095.0) {
            i = i - 1;
        }
        cell[n] = i;
        warped[n] = KROWarpCode(q, g);
        lo[n] = KROWarpCode(static_cast<double>(kKroGridStep * i), g);
        hi[n] = KROWarpCode(static_cast<double>(kKroGridStep * i + kKroGridStep), g);
    }

    KroTripleStruct values[kKroCornerCount];
    KroTripleStruct coords[kKroCornerCount];
    for (int32_t k = 0; k < kKroCornerCount; ++k) {
        const int32_t* offset = kKroCornerOffset[k];
        KROGridPatchXyz(measure, cell[0] + offset[0], cell[1] + offset[1], cell[2] + offset[2],
                        &values[k]);
        for (int32_t n = 0; n < 3; ++n) {
            KROSetTripleAt(&coords[k], n, (offset[n] == 0) ? lo[n] : hi[n]);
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
