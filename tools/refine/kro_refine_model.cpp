// The refinement's corrected model of the panel: M's forward model, the
// per-channel tone error curves fitted to the readings, and the residual
// field on top; the residuals of the readings against it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "colour/kro_matrix.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "refine/kro_refine_stages.h"

namespace {

// The tone error curves: smoothing of their slope changes, weight of the
// model's anchors, and the luminance share below which a sample's weight
// stops growing (samples weigh by the inverse square of their luminance).
constexpr double kToneSmoothing = 1e-2;
constexpr double kToneAnchorWeight = 10.0;
constexpr double kToneWeightFloor = 0.05;
// The share of the model's white added to a component's value in the unit
// of the residual field: below it a residual is an offset, above a ratio.
static const double kFieldOffsetShare = getenv("RC_OFF") ? atof(getenv("RC_OFF")) : 2e-3;

// Knots (codes) of the per-channel curves of the model's tone error: dense
// near black, where the error changes fastest, every 128 codes above.
std::vector<double> KROToneKnots() {
    std::vector<double> knots = {0.0, 32.0, 64.0, 96.0, 128.0, 192.0, 256.0, 320.0, 384.0,
                                 448.0};
    for (double k = 512.0; k < 4095.0; k += 128.0) {
        knots.push_back(k);
    }
    knots.push_back(4095.0);
    return knots;
}

size_t KROSegmentOf(const std::vector<double>& knot, double code) {
    size_t k = 0;
    while (k + 2 < knot.size() && knot[k + 1] <= code) {
        ++k;
    }
    return k;
}

double KROToneAt(const KroToneCurveStruct& curve, double code) {
    if (curve.knot.empty()) {
        return 0.0;
    }
    const size_t k = KROSegmentOf(curve.knot, code);
    const double t = (code - curve.knot[k]) / (curve.knot[k + 1] - curve.knot[k]);
    const double tc = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return curve.value[k] + tc * (curve.value[k + 1] - curve.value[k]);
}

// One sample of a channel's tone error: at a code, with a weight.
struct KroToneSampleStruct {
    double code;
    double value;
    double weight;
};

// The smooth curve through the samples: least squares on the knots with a
// penalty on the change of slope, and the model's own anchors (the grid
// levels 0, 1365, 2730 and 4095, where the model shows what was measured).
KroToneCurveStruct KROFitToneCurve(const std::vector<KroToneSampleStruct>& samples) {
    KroToneCurveStruct curve;
    curve.knot = KROToneKnots();
    const size_t n = curve.knot.size();
    std::vector<double> a(n * n, 0.0);
    std::vector<double> b(n, 0.0);
    auto addPoint = [&](double code, double value, double weight) {
        const size_t k = KROSegmentOf(curve.knot, code);
        const double t = (code - curve.knot[k]) / (curve.knot[k + 1] - curve.knot[k]);
        const double w[2] = {1.0 - t, t};
        const size_t idx[2] = {k, k + 1};
        for (int32_t i = 0; i < 2; ++i) {
            for (int32_t j = 0; j < 2; ++j) {
                a[idx[i] * n + idx[j]] += weight * w[i] * w[j];
            }
            b[idx[i]] += weight * w[i] * value;
        }
    };
    for (const KroToneSampleStruct& s : samples) {
        addPoint(s.code, s.value, s.weight);
    }
    for (int32_t level = 0; level <= 3; ++level) {
        addPoint(static_cast<double>(std::min(kKroCodeMax, level * kKroGridStep)), 0.0,
                 kToneAnchorWeight);
    }
    // Change of slope between neighbouring segments, per 1000 codes.
    for (size_t k = 1; k + 1 < n; ++k) {
        const double h0 = (curve.knot[k] - curve.knot[k - 1]) / 1000.0;
        const double h1 = (curve.knot[k + 1] - curve.knot[k]) / 1000.0;
        const double c[3] = {1.0 / h0, -(1.0 / h0 + 1.0 / h1), 1.0 / h1};
        const size_t idx[3] = {k - 1, k, k + 1};
        const double scale = kToneSmoothing * (h0 + h1) * 0.5;
        for (int32_t i = 0; i < 3; ++i) {
            for (int32_t j = 0; j < 3; ++j) {
                a[idx[i] * n + idx[j]] += scale * c[i] * c[j];
            }
        }
    }
    if (!KROSolveSymmetric(&a, &b, n, false)) {
        curve.value.assign(n, 0.0);
        return curve;
    }
    curve.value = b;
    return curve;
}

}  // namespace

KroRefineModel::KroRefineModel(const KroMeasureStruct* measure) {
    KROEstimateGamma(measure, &gamma_);
    KROInitPanelContext(measure, &gamma_, &context_);
    KroTripleStruct black;
    KROXyyToXyz(&black.c0, &black.c1, &black.c2, measure->patch[kKroPatchBlack].c0,
                measure->patch[kKroPatchBlack].c1, measure->patch[kKroPatchBlack].c2);
    const int32_t patch[3] = {kKroPatchPrimary0, kKroPatchPrimary1, kKroPatchPrimary2};
    for (int32_t c = 0; c < 3; ++c) {
        const KroTripleStruct& p = measure->patch[patch[c]];
        KroTripleStruct xyz;
        KROXyyToXyz(&xyz.c0, &xyz.c1, &xyz.c2, p.c0, p.c1, p.c2);
        primaries_[0][c] = xyz.c0 - black.c0;
        primaries_[1][c] = xyz.c1 - black.c1;
        primaries_[2][c] = xyz.c2 - black.c2;
    }
    white_ = Predict({4095.0, 4095.0, 4095.0});
}

KroTripleStruct KroRefineModel::Predict(const KroTripleStruct& codes) const {
    KroTripleStruct xyz;
    KROPredictXyzFast(&context_, &codes, &xyz);
    return xyz;
}

KroTripleStruct KroRefineModel::Base(const KroTripleStruct& codes) const {
    KroTripleStruct xyz = Predict(codes);
    if (tone_[0].knot.empty()) {
        return xyz;
    }
    const double d[3] = {KROToneAt(tone_[0], codes.c0), KROToneAt(tone_[1], codes.c1),
                         KROToneAt(tone_[2], codes.c2)};
    xyz.c0 += primaries_[0][0] * d[0] + primaries_[0][1] * d[1] + primaries_[0][2] * d[2];
    xyz.c1 += primaries_[1][0] * d[0] + primaries_[1][1] * d[1] + primaries_[1][2] * d[2];
    xyz.c2 += primaries_[2][0] * d[0] + primaries_[2][1] * d[1] + primaries_[2][2] * d[2];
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

KroTripleStruct KroRefineModel::Uncertainty(const KroTripleStruct& codes) const {
    KroTripleStruct u = {0.0, 0.0, 0.0};
    if (field_.levels == 0) {
        return u;
    }
    const KroTripleStruct scale = Scale(Base(codes));
    int32_t index[kKroFieldBasisSize];
    double weight[kKroFieldBasisSize];
    const int32_t n = KROFieldBasis(field_.levels, field_.gamma, codes, index, weight);
    const size_t size = field_.value[0].size();
    for (int32_t j = 0; j < 3; ++j) {
        const std::vector<double>& cov = field_.covariance[j];
        double v = 0.0;
        for (int32_t a = 0; a < n; ++a) {
            for (int32_t b = 0; b < n; ++b) {
                v += weight[a] * weight[b] *
                     cov[static_cast<size_t>(index[a]) * size + static_cast<size_t>(index[b])];
            }
        }
        KROSetTripleAt(&u, j, KROTripleAt(scale, j) * std::sqrt(std::max(0.0, v)));
    }
    return u;
}

bool KroRefineModel::ChannelShares(const KroTripleStruct& difference, double share[3]) const {
    const double b[3] = {difference.c0, difference.c1, difference.c2};
    return KROSolve3(primaries_, b, share);
}

// Every reading's difference from M's model, split into the channels'
// shares, is a sample of each driven channel's curve at its code.
void KROFitToneCurves(const KroReadingSetStruct& set, KroRefineModel* model) {
    std::vector<KroToneSampleStruct> samples[3];
    const double whiteY = model->ModelWhite().c1;
    for (const KroReadingStruct& r : set.reading) {
        const KroTripleStruct codes = KROCodesAsTriple(r.codes);
        const KroTripleStruct predicted = model->Predict(codes);
        const KroTripleStruct difference = {r.xyz.c0 - predicted.c0, r.xyz.c1 - predicted.c1,
                                            r.xyz.c2 - predicted.c2};
        double d[3];
        if (!(whiteY > 0.0) || !model->ChannelShares(difference, d)) {
            continue;
        }
        const double lum = r.xyz.c1 / whiteY;
        const double weight = 1.0 / ((lum + kToneWeightFloor) * (lum + kToneWeightFloor));
        for (int32_t c = 0; c < 3; ++c) {
            if (KROTripleAt(codes, c) > 0.0) {
                samples[c].push_back({KROTripleAt(codes, c), d[c], weight});
            }
        }
    }
    for (int32_t c = 0; c < 3; ++c) {
        model->SetTone(c, KROFitToneCurve(samples[c]));
    }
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
