// The residual field: a regularised scattered-data fit of the readings'
// residuals over code space, and its posterior covariance.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "colour/kro_matrix.h"
#include "engine/kro_layout.h"
#include "engine/kro_panel.h"
#include "engine/kro_types.h"
#include "refine/kro_refine_stages.h"

namespace {

// Levels per channel of the field's lattice over code space.
constexpr int32_t kFieldLevels = 5;
// The prior of the field, in its unit (a share of each component): the
// expected size of a second difference of the lattice along an axis, of a
// second difference of the gray curve, and of a value (the panel's curves
// carry nearly all of the panel; the field only what they cannot, a tenth
// of a percent). Their inverse squares weigh the penalty against the
// readings, which weigh by the inverse of their variance, so that the
// smoothing follows the readings' deviation. The gray curve is held
// smoother than the lattice: each gray node is read once or a few times,
// and a bend of the gray axis between neighbouring nodes is the noise of
// those readings, not the panel.
constexpr double kLatticeRoughness = 1e-4;
constexpr double kGrayRoughness = 3e-5;
constexpr double kFieldSize = 1e-3;

// The penalty: the second differences of the lattice along each axis (a
// function linear along every axis, as the channels' interaction nearly is
// in the warped codes, costs nothing), the second differences of the gray
// curve, and the size prior on every value.
void KROAddPenalty(std::vector<double>* a, size_t n, int32_t levels, double looseness) {
    const double lattice = 1.0 / (kLatticeRoughness * kLatticeRoughness) / looseness;
    const double gray = 1.0 / (kGrayRoughness * kGrayRoughness) / looseness;
    const double size = 1.0 / (kFieldSize * kFieldSize) / looseness;
    const int32_t stride[3] = {levels * levels, levels, 1};
    const double c[3] = {1.0, -2.0, 1.0};
    for (int32_t node = 0; node < levels * levels * levels; ++node) {
        const int32_t at[3] = {node / stride[0], (node / levels) % levels, node % levels};
        for (int32_t axis = 0; axis < 3; ++axis) {
            if (at[axis] == 0 || at[axis] + 1 == levels) {
                continue;
            }
            const int32_t idx[3] = {node - stride[axis], node, node + stride[axis]};
            KROAddNormalRow(a, nullptr, n, idx, c, 3, lattice, 0.0);
        }
    }
    const int32_t g0 = levels * levels * levels;
    for (int32_t k = 1; k + 1 < kKroAxisNodes; ++k) {
        const int32_t idx[3] = {g0 + k - 1, g0 + k, g0 + k + 1};
        KROAddNormalRow(a, nullptr, n, idx, c, 3, gray, 0.0);
    }
    for (size_t i = 0; i < n; ++i) {
        (*a)[i * n + i] += size;
    }
}

}  // namespace

int32_t KROFieldBasis(int32_t levels, const KroTripleStruct& gamma, const KroTripleStruct& codes,
                      int32_t index[kKroFieldBasisSize], double weight[kKroFieldBasisSize]) {
    int32_t lower[3];
    double f[3];
    const double steps = static_cast<double>(levels - 1);
    for (int32_t j = 0; j < 3; ++j) {
        const double c = std::max(0.0, std::min(4095.0, KROTripleAt(codes, j)));
        const double g = KROTripleAt(gamma, j);
        const double u = (g > 0.0 ? KROWarpCode(c, g) : c) / 4095.0 * steps;
        lower[j] = std::max(0, std::min(levels - 2, KROTruncateToInt(std::floor(u))));
        f[j] = std::max(0.0, std::min(1.0, u - static_cast<double>(lower[j])));
    }
    // Trilinear in the warped codes, as M's forward model is between its
    // grid levels.
    for (int32_t corner = 0; corner < 8; ++corner) {
        double w = 1.0;
        for (int32_t j = 0; j < 3; ++j) {
            w *= ((corner >> j) & 1) ? f[j] : 1.0 - f[j];
        }
        index[corner] = (lower[0] + (corner & 1)) * levels * levels +
                        (lower[1] + ((corner >> 1) & 1)) * levels +
                        (lower[2] + ((corner >> 2) & 1));
        weight[corner] = w;
    }
    // The gray curve at the mean code, between the node codes around it.
    const double s = std::max(0.0, std::min(4095.0, (codes.c0 + codes.c1 + codes.c2) / 3.0));
    int32_t g = 0;
    while (g + 2 < kKroAxisNodes && static_cast<double>(KRONodeCode(g + 1)) <= s) {
        ++g;
    }
    const double lo = static_cast<double>(KRONodeCode(g));
    const double hi = static_cast<double>(KRONodeCode(g + 1));
    const double tg = (s - lo) / (hi - lo);
    const int32_t g0 = levels * levels * levels;
    index[8] = g0 + g;
    weight[8] = 1.0 - tg;
    index[9] = g0 + g + 1;
    weight[9] = tg;
    return kKroFieldBasisSize;
}

bool KROFitResidualField(const std::vector<KroResidualStruct>& residuals,
                         const KroTripleStruct& gamma, KroResidualFieldStruct* field,
                         double looseness) {
    const int32_t levels = kFieldLevels;
    const size_t n = static_cast<size_t>(levels * levels * levels + kKroAxisNodes);
    KroResidualFieldStruct out = {levels, gamma, {}, {}};
    for (int32_t j = 0; j < 3; ++j) {
        std::vector<double> a(n * n, 0.0);
        std::vector<double> b(n, 0.0);
        KROAddPenalty(&a, n, levels, looseness);
        for (const KroResidualStruct& r : residuals) {
            const double variance = KROTripleAt(r.variance, j);
            if (!(variance > 0.0)) {
                continue;
            }
            int32_t index[kKroFieldBasisSize];
            double weight[kKroFieldBasisSize];
            const int32_t m = KROFieldBasis(levels, gamma, r.codes, index, weight);
            const double w = 1.0 / variance;
            KROAddNormalRow(&a, &b, n, index, weight, m, w, KROTripleAt(r.value, j));
        }
        if (!KROSolveSymmetric(&a, &b, n, true)) {
            return false;
        }
        out.value[j] = std::move(b);
        out.covariance[j] = std::move(a);
    }
    *field = std::move(out);
    return true;
}

namespace {

// One reading's component against the fitted model: its residual e (cd/m2),
// its variance vf (the reading's, at the base value, over its count), and
// its leverage h (the trace contribution of both fits' hat matrices).
struct KroLeverageStruct {
    double e;
    double vf;
    double h;
};

// Per reading, per component in order X, Y, Z (skipped where a variance is
// not positive: `valid` false).
void KROLeveragesOf(const KroReadingSetStruct& set, const KroRefineModel& model,
                    const KroReadingDeviationStruct& deviation,
                    std::vector<KroLeverageStruct>* out, std::vector<uint8_t>* valid) {
    const KroPanelCurvesStruct& curves = model.Curves();
    const KroResidualFieldStruct& field = model.Field();
    const size_t fieldSize = field.value[0].size();
    out->assign(3 * set.reading.size(), KroLeverageStruct{0.0, 0.0, 0.0});
    valid->assign(3 * set.reading.size(), 0);
    for (size_t n = 0; n < set.reading.size(); ++n) {
        const KroReadingStruct& r = set.reading[n];
        const KroTripleStruct codes = KROCodesAsTriple(r.codes);
        const KroTripleStruct predicted = model.Predict(codes);
        const KroTripleStruct base = model.Base(codes);
        const KroTripleStruct scale = model.Scale(base);
        const KroTripleStruct shown = model.Shown(codes);
        int32_t fi[kKroFieldBasisSize];
        double fw[kKroFieldBasisSize];
        const int32_t fm =
            field.levels > 0 ? KROFieldBasis(field.levels, field.gamma, codes, fi, fw) : 0;
        for (int32_t j = 0; j < 3; ++j) {
            const double count = static_cast<double>(r.count);
            const double vc =
                KROReadingVariance(deviation, std::max(0.0, KROTripleAt(predicted, j))) / count;
            const double vf =
                KROReadingVariance(deviation, std::max(0.0, KROTripleAt(base, j))) / count;
            if (!(vc > 0.0) || !(vf > 0.0)) {
                continue;
            }
            const double e = KROTripleAt(r.xyz, j) - KROTripleAt(shown, j);
            int32_t ci[kKroCurveBasisSize];
            double cw[kKroCurveBasisSize];
            const int32_t cm = KROCurveBasis(curves, codes, j, ci, cw);
            double hc = 0.0;
            for (int32_t a = 0; a < cm; ++a) {
                for (int32_t b = 0; b < cm; ++b) {
                    hc += cw[a] * cw[b] *
                          curves.covariance[static_cast<size_t>(ci[a]) * kKroCurveParams +
                                            static_cast<size_t>(ci[b])];
                }
            }
            double hf = 0.0;
            for (int32_t a = 0; a < fm; ++a) {
                for (int32_t b = 0; b < fm; ++b) {
                    hf += fw[a] * fw[b] *
                          field.covariance[j][static_cast<size_t>(fi[a]) * fieldSize +
                                              static_cast<size_t>(fi[b])];
                }
            }
            const double s = KROTripleAt(scale, j);
            (*out)[3 * n + static_cast<size_t>(j)] = {e, vf, hc / vc + hf * s * s / vf};
            (*valid)[3 * n + static_cast<size_t>(j)] = 1;
        }
    }
}

}  // namespace

double KROResidualScale(const KroReadingSetStruct& set, const KroRefineModel& model,
                        const KroReadingDeviationStruct& deviation) {
    std::vector<KroLeverageStruct> leverage;
    std::vector<uint8_t> valid;
    KROLeveragesOf(set, model, deviation, &leverage, &valid);
    double chi2 = 0.0;
    double trace = 0.0;
    for (size_t k = 0; k < leverage.size(); ++k) {
        if (valid[k] == 0) {
            continue;
        }
        const KroLeverageStruct& l = leverage[k];
        chi2 += l.e * l.e / l.vf;
        trace += l.h;
    }
    const double freedom = 3.0 * static_cast<double>(set.reading.size()) - trace;
    return freedom >= kKroMinResidualFreedom ? std::sqrt(chi2 / freedom) : 0.0;
}

KroMisfitStruct KROMisfitOf(const KroReadingSetStruct& set, const KroRefineModel& model,
                            const KroReadingDeviationStruct& deviation) {
    std::vector<KroLeverageStruct> leverage;
    std::vector<uint8_t> valid;
    KROLeveragesOf(set, model, deviation, &leverage, &valid);
    KroMisfitStruct out;
    out.gamma = model.Gamma();
    double chi2 = 0.0;
    double count = 0.0;
    for (size_t n = 0; n < set.reading.size(); ++n) {
        const KroReadingStruct& r = set.reading[n];
        const KroTripleStruct codes = KROCodesAsTriple(r.codes);
        const KroTripleStruct scale = model.Scale(model.Base(codes));
        KroMisfitReadingStruct m;
        m.at = KROMisfitPoint(out.gamma, codes);
        bool any = false;
        for (int32_t j = 0; j < 3; ++j) {
            const KroLeverageStruct& l = leverage[3 * n + static_cast<size_t>(j)];
            const double s = KROTripleAt(scale, j);
            m.excess[j] = 0.0;
            m.noise[j] = 0.0;
            if (valid[3 * n + static_cast<size_t>(j)] == 0 || !(l.h < kKroMaxHeldOutLeverage) ||
                !(s > 0.0)) {
                continue;
            }
            // The held-out residual (the reading left out of the fit) and
            // the variance the readings' noise gives it, in units of the
            // component's scale.
            const double held = l.e / (1.0 - l.h) / s;
            const double noise = l.vf / (1.0 - l.h) / (s * s);
            m.excess[j] = held * held - noise;
            m.noise[j] = noise;
            chi2 += held * held / noise;
            count += 1.0;
            any = true;
        }
        if (any) {
            out.reading.push_back(m);
        }
    }
    out.heldOutRatio = count > 0.0 ? std::sqrt(chi2 / count) : 0.0;
    return out;
}
