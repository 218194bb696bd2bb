// The refinement's corrected model of the panel: M's forward model, the
// per-channel tone error curves fitted to the readings, and the residual
// field on top; the residuals of the readings against it.
#include <algorithm>
#include <cmath>

#include "colour/kro_matrix.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "refine/kro_refine_stages.h"

namespace {

// The curves' knots (codes): in a geometric progression near black (where
// linear pieces in the warped codes would bend a nearly straight toe), every
// 256 codes above 1024.
constexpr double kCurveKnots[kKroCurveKnots] = {
    0.0,    16.0,   32.0,   48.0,   64.0,   96.0,   128.0,  160.0,  192.0,  256.0,
    320.0,  384.0,  448.0,  512.0,  640.0,  768.0,  1024.0, 1280.0, 1536.0, 1792.0,
    2048.0, 2304.0, 2560.0, 2816.0, 3072.0, 3328.0, 3584.0, 3840.0, 4095.0};
// The expected bend of a tone error (its change of slope over the codes,
// as a share of the channel's full output): the prior of the curves,
// weighed against the readings.
constexpr double kCurveBend = 0.05;
// A weak prior on every parameter (in units of the component's white),
// so that the normal equations stay regular without readings.
constexpr double kCurveSize = 10.0;
// The share of the model's white added to a component's value in the unit
// of the residual field: below it a residual is an offset, above a ratio.
constexpr double kFieldOffsetShare = 2e-3;

// A channel's code warped by its gamma, on 0..1.
double KROCurveWarp(const KroPanelCurvesStruct& curves, int32_t ch, double code) {
    const double g = KROTripleAt(curves.gamma, ch);
    return (g > 0.0 ? KROWarpCode(code, g) : code) / 4095.0;
}

double KROClamp01(double t) { return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t); }

// The bends of channel `ch`'s tone error: at every inner knot the change
// of slope over the codes (on 0..1), over the mean width of its two
// segments (so that the sum is the integral of the squared second
// derivative). Over the codes, not the warped codes: a tone error near
// black (a toe straighter than the power law) bends gently in the codes but
// sharply in the warped codes, which crowd near 0. The end knots are 0.
void KROAddToneBends(const KroPanelCurvesStruct& curves, int32_t ch, double weight,
                     std::vector<double>* a, std::vector<double>* b) {
    double w[kKroCurveKnots];
    for (int32_t k = 0; k < kKroCurveKnots; ++k) {
        w[k] = curves.knot[k] / 4095.0;
    }
    for (int32_t k = 1; k + 1 < kKroCurveKnots; ++k) {
        const double h0 = w[k] - w[k - 1];
        const double h1 = w[k + 1] - w[k];
        const double c[3] = {1.0 / h0, -(1.0 / h0 + 1.0 / h1), 1.0 / h1};
        int32_t idx[3];
        double cc[3];
        int32_t m = 0;
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t knot = k - 1 + i;
            if (knot > 0 && knot + 1 < kKroCurveKnots) {
                idx[m] = kKroCurveToneFirst + ch * (kKroCurveKnots - 2) + (knot - 1);
                cc[m] = c[i];
                ++m;
            }
        }
        KROAddNormalRow(a, b, static_cast<size_t>(kKroCurveParams), idx, cc, m,
                        weight * 2.0 / (h0 + h1), 0.0);
    }
}

}  // namespace

KroRefineModel::KroRefineModel(const KroMeasureStruct* measure) {
    KROEstimateGamma(measure, &gamma_);
    KROInitPanelContext(measure, &gamma_, &context_);
    white_ = Predict({4095.0, 4095.0, 4095.0});
    curves_.gamma = gamma_;
    const KroTripleStruct black = KROXyzOfXyy(measure->patch[kKroPatchBlack]);
    const int32_t patch[3] = {kKroPatchPrimary0, kKroPatchPrimary1, kKroPatchPrimary2};
    for (int32_t ch = 0; ch < 3; ++ch) {
        const KroTripleStruct p = KROXyzOfXyy(measure->patch[patch[ch]]);
        for (int32_t j = 0; j < 3; ++j) {
            curves_.primary[j][ch] = KROTripleAt(p, j) - KROTripleAt(black, j);
        }
    }
    for (int32_t k = 0; k < kKroCurveKnots; ++k) {
        curves_.knot[k] = kCurveKnots[k];
        for (int32_t ch = 0; ch < 3; ++ch) {
            curves_.warped[ch][k] = KROCurveWarp(curves_, ch, kCurveKnots[k]);
        }
    }
}

KroTripleStruct KroRefineModel::Predict(const KroTripleStruct& codes) const {
    KroTripleStruct xyz;
    KROPredictXyzFast(&context_, &codes, &xyz);
    return xyz;
}

int32_t KROCurveBasis(const KroPanelCurvesStruct& curves, const KroTripleStruct& codes, int32_t j,
                      int32_t index[kKroCurveBasisSize], double weight[kKroCurveBasisSize]) {
    int32_t m = 0;
    index[m] = j;
    weight[m] = 1.0;
    ++m;
    double warped[3];
    double output[3];
    for (int32_t ch = 0; ch < 3; ++ch) {
        const double code = std::max(0.0, std::min(4095.0, KROTripleAt(codes, ch)));
        warped[ch] = KROCurveWarp(curves, ch, code);
        index[m] = 3 + 3 * j + ch;
        weight[m] = warped[ch];
        ++m;
        int32_t k = 0;
        while (k + 2 < kKroCurveKnots && curves.knot[k + 1] <= code) {
            ++k;
        }
        const double* w = curves.warped[ch];
        const double span = w[k + 1] - w[k];
        const double t = span > 0.0 ? KROClamp01((warped[ch] - w[k]) / span) : 0.0;
        const double p = curves.primary[j][ch];
        const int32_t first = kKroCurveToneFirst + ch * (kKroCurveKnots - 2);
        output[ch] = warped[ch];
        if (!curves.tone.empty()) {
            const size_t at = static_cast<size_t>(ch * (kKroCurveKnots - 2));
            const double lo = k > 0 ? curves.tone[at + static_cast<size_t>(k - 1)] : 0.0;
            const double hi =
                k + 2 < kKroCurveKnots ? curves.tone[at + static_cast<size_t>(k)] : 0.0;
            output[ch] = warped[ch] + lo + t * (hi - lo);
        }
        if (k > 0) {
            index[m] = first + k - 1;
            weight[m] = p * (1.0 - t);
            ++m;
        }
        if (k + 2 < kKroCurveKnots) {
            index[m] = first + k;
            weight[m] = p * t;
            ++m;
        }
    }
    const double products[kKroCurveInteractions] = {output[0] * output[1], output[0] * output[2],
                                                    output[1] * output[2],
                                                    output[0] * output[1] * output[2]};
    for (int32_t k = 0; k < kKroCurveInteractions; ++k) {
        index[m] = kKroCurveInteractionFirst + kKroCurveInteractions * j + k;
        weight[m] = products[k];
        ++m;
    }
    return m;
}

KroTripleStruct KroRefineModel::Base(const KroTripleStruct& codes) const {
    if (!haveCurves_) {
        return Predict(codes);
    }
    KroTripleStruct xyz = {0.0, 0.0, 0.0};
    for (int32_t j = 0; j < 3; ++j) {
        int32_t index[kKroCurveBasisSize];
        double weight[kKroCurveBasisSize];
        const int32_t m = KROCurveBasis(curves_, codes, j, index, weight);
        double v = 0.0;
        for (int32_t k = 0; k < m; ++k) {
            v += weight[k] * curves_.value[static_cast<size_t>(index[k])];
        }
        KROSetTripleAt(&xyz, j, v);
    }
    return xyz;
}

KroTripleStruct KroRefineModel::Scale(const KroTripleStruct& base) const {
    return {std::max(0.0, base.c0) + kFieldOffsetShare * white_.c0,
            std::max(0.0, base.c1) + kFieldOffsetShare * white_.c1,
            std::max(0.0, base.c2) + kFieldOffsetShare * white_.c2};
}

KroTripleStruct KroRefineModel::Shown(const KroTripleStruct& codes) const {
    KroTripleStruct xyz = Base(codes);
    if (field_.levels == 0) {
        return xyz;
    }
    const KroTripleStruct scale = Scale(xyz);
    int32_t index[kKroFieldBasisSize];
    double weight[kKroFieldBasisSize];
    const int32_t n = KROFieldBasis(field_.levels, field_.gamma, codes, index, weight);
    for (int32_t j = 0; j < 3; ++j) {
        double r = 0.0;
        for (int32_t k = 0; k < n; ++k) {
            r += weight[k] * field_.value[j][static_cast<size_t>(index[k])];
        }
        KROSetTripleAt(&xyz, j, std::max(0.0, KROTripleAt(xyz, j) + KROTripleAt(scale, j) * r));
    }
    return xyz;
}

namespace {

bool KROFitCurvesOnce(const KroReadingSetStruct& set, const KroRefineModel& model,
                      const KroReadingDeviationStruct& deviation, KroPanelCurvesStruct* curves) {
    const size_t n = static_cast<size_t>(kKroCurveParams);
    std::vector<double> a(n * n, 0.0);
    std::vector<double> b(n, 0.0);
    for (const KroReadingStruct& r : set.reading) {
        const KroTripleStruct codes = KROCodesAsTriple(r.codes);
        const KroTripleStruct predicted = model.Predict(codes);
        for (int32_t j = 0; j < 3; ++j) {
            const double variance =
                KROReadingVariance(deviation, std::max(0.0, KROTripleAt(predicted, j))) /
                static_cast<double>(r.count);
            if (!(variance > 0.0)) {
                continue;
            }
            int32_t index[kKroCurveBasisSize];
            double weight[kKroCurveBasisSize];
            const int32_t m = KROCurveBasis(*curves, codes, j, index, weight);
            KROAddNormalRow(&a, &b, n, index, weight, m, 1.0 / variance, KROTripleAt(r.xyz, j));
        }
    }
    for (int32_t ch = 0; ch < 3; ++ch) {
        KROAddToneBends(*curves, ch, 1.0 / (kCurveBend * kCurveBend), &a, &b);
    }
    // The size prior, in units of the model's white (the black, the
    // primaries, the interactions) and of a channel's full output (the
    // tone errors).
    const double white = std::max(1e-9, model.ModelWhite().c1);
    for (size_t i = 0; i < n; ++i) {
        const double size = (i >= static_cast<size_t>(kKroCurveToneFirst) &&
                             i < static_cast<size_t>(kKroCurveInteractionFirst))
                                ? kCurveSize
                                : kCurveSize * white;
        a[i * n + i] += 1.0 / (size * size);
    }
    if (!KROSolveSymmetric(&a, &b, n, true)) {
        return false;
    }
    curves->value = std::move(b);
    curves->covariance = std::move(a);
    return true;
}

}  // namespace

// Two rounds: the second takes the interaction's products of the outputs
// the first fitted.
bool KROFitPanelCurves(const KroReadingSetStruct& set, const KroRefineModel& model,
                       const KroReadingDeviationStruct& deviation, KroPanelCurvesStruct* curves) {
    curves->tone.clear();
    if (!KROFitCurvesOnce(set, model, deviation, curves)) {
        return false;
    }
    curves->tone.assign(curves->value.begin() + kKroCurveToneFirst,
                        curves->value.begin() + kKroCurveInteractionFirst);
    return KROFitCurvesOnce(set, model, deviation, curves);
}

std::vector<KroResidualStruct> KROResidualsOf(const KroReadingSetStruct& set,
                                              const KroRefineModel& model,
                                              const KroReadingDeviationStruct& deviation) {
    std::vector<KroResidualStruct> out;
    out.reserve(set.reading.size());
    for (const KroReadingStruct& r : set.reading) {
        const KroTripleStruct codes = KROCodesAsTriple(r.codes);
        const KroTripleStruct base = model.Base(codes);
        const KroTripleStruct scale = model.Scale(base);
        KroResidualStruct res = {codes, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
        for (int32_t j = 0; j < 3; ++j) {
            const double s = KROTripleAt(scale, j);
            const double variance =
                KROReadingVariance(deviation, std::max(0.0, KROTripleAt(base, j))) /
                static_cast<double>(r.count);
            KROSetTripleAt(&res.value, j, (KROTripleAt(r.xyz, j) - KROTripleAt(base, j)) / s);
            KROSetTripleAt(&res.variance, j, variance / (s * s));
        }
        out.push_back(res);
    }
    return out;
}
