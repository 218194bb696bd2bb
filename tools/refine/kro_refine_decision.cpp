// The refinement's decision at every node: the uncertainty of the model's
// prediction (the posterior covariance of both fits at the node's codes, and
// the CIEDE2000 it makes), the share of its correction a node moves by, and
// the rule that keeps a node at the given table's codes.
#include <algorithm>
#include <cmath>

#include "colour/kro_lcms.h"
#include "colour/kro_matrix.h"
#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "refine/kro_refine_stages.h"

namespace {

// weight^T cov weight over the basis of one prediction.
double KROQuadraticForm(const std::vector<double>& cov, size_t size, const int32_t* index,
                        const double* weight, int32_t n) {
    double v = 0.0;
    for (int32_t a = 0; a < n; ++a) {
        for (int32_t b = 0; b < n; ++b) {
            v += weight[a] * weight[b] *
                 cov[static_cast<size_t>(index[a]) * size + static_cast<size_t>(index[b])];
        }
    }
    return std::max(0.0, v);
}

}  // namespace

namespace {

// The misfit kernel's width in the warped codes (0..1 per channel), and how
// far out readings count (in widths).
constexpr double kMisfitWidth = 0.15;
constexpr double kMisfitReach = 3.0;
// How many deviations of its own noise the smoothed excess must exceed to
// count as the model's error.
constexpr double kMisfitDeviations = 3.0;

}  // namespace

KroTripleStruct KROMisfitPoint(const KroTripleStruct& gamma, const KroTripleStruct& codes) {
    KroTripleStruct at;
    for (int32_t j = 0; j < 3; ++j) {
        const double c = std::max(0.0, std::min(4095.0, KROTripleAt(codes, j)));
        const double g = KROTripleAt(gamma, j);
        KROSetTripleAt(&at, j, (g > 0.0 ? KROWarpCode(c, g) : c) / 4095.0);
    }
    return at;
}

void KROMisfitVariance(const KroMisfitStruct& misfit, const KroTripleStruct& codes,
                       double variance[3]) {
    variance[0] = 0.0;
    variance[1] = 0.0;
    variance[2] = 0.0;
    if (misfit.reading.empty()) {
        return;
    }
    const KroTripleStruct at = KROMisfitPoint(misfit.gamma, codes);
    const double reach = kMisfitReach * kMisfitWidth;
    double sw = 0.0;
    double excess[3] = {0.0, 0.0, 0.0};
    double noise[3] = {0.0, 0.0, 0.0};
    for (const KroMisfitReadingStruct& r : misfit.reading) {
        const double d0 = r.at.c0 - at.c0;
        const double d1 = r.at.c1 - at.c1;
        const double d2 = r.at.c2 - at.c2;
        const double d = d0 * d0 + d1 * d1 + d2 * d2;
        if (d > reach * reach) {
            continue;
        }
        const double w = std::exp(-d / (2.0 * kMisfitWidth * kMisfitWidth));
        sw += w;
        for (int32_t j = 0; j < 3; ++j) {
            excess[j] += w * r.excess[j];
            noise[j] += w * w * 2.0 * r.noise[j] * r.noise[j];
        }
    }
    // A reading's weight of 1 at the node's own codes: where few readings
    // are near, their excess is shared with a prior of none.
    const double total = sw + 1.0;
    for (int32_t j = 0; j < 3; ++j) {
        const double mean = excess[j] / total;
        const double deviation = std::sqrt(noise[j]) / total;
        variance[j] = std::max(0.0, mean - kMisfitDeviations * deviation);
    }
}

void KroRefineModel::Covariance(const KroTripleStruct& codes, double cov[3][3]) const {
    for (int32_t j = 0; j < 3; ++j) {
        for (int32_t k = 0; k < 3; ++k) {
            cov[j][k] = 0.0;
        }
    }
    const KroTripleStruct base = Base(codes);
    if (haveCurves_ && !curves_.covariance.empty()) {
        // The components share the tone errors' parameters: their
        // covariances across components, from the one posterior.
        int32_t index[3][kKroCurveBasisSize];
        double weight[3][kKroCurveBasisSize];
        int32_t m[3];
        for (int32_t j = 0; j < 3; ++j) {
            m[j] = KROCurveBasis(curves_, codes, j, index[j], weight[j]);
        }
        const size_t n = static_cast<size_t>(kKroCurveParams);
        for (int32_t j = 0; j < 3; ++j) {
            for (int32_t k = 0; k < 3; ++k) {
                double v = 0.0;
                for (int32_t a = 0; a < m[j]; ++a) {
                    for (int32_t b = 0; b < m[k]; ++b) {
                        v += weight[j][a] * weight[k][b] *
                             curves_.covariance[static_cast<size_t>(index[j][a]) * n +
                                                static_cast<size_t>(index[k][b])];
                    }
                }
                cov[j][k] += v;
            }
        }
    }
    if (field_.levels > 0) {
        // The field's components are fitted apart: no covariance across them.
        const KroTripleStruct scale = Scale(base);
        double misfit[3];
        KROMisfitVariance(misfit_, codes, misfit);
        for (int32_t j = 0; j < 3; ++j) {
            const double s = KROTripleAt(scale, j);
            cov[j][j] += s * s * misfit[j];
        }
        int32_t index[kKroFieldBasisSize];
        double weight[kKroFieldBasisSize];
        const int32_t n = KROFieldBasis(field_.levels, field_.gamma, codes, index, weight);
        for (int32_t j = 0; j < 3; ++j) {
            const double s = KROTripleAt(scale, j);
            cov[j][j] += s * s *
                         KROQuadraticForm(field_.covariance[j], field_.value[j].size(), index,
                                          weight, n);
        }
    }
    // Held-out readings missing the model beyond their noise everywhere:
    // the posterior is as wrong as they are; every variance grows by the
    // square of the ratio.
    const double ratio = misfit_.heldOutRatio;
    if (ratio > kKroMisfitRatio) {
        for (int32_t j = 0; j < 3; ++j) {
            for (int32_t k = 0; k < 3; ++k) {
                cov[j][k] *= ratio * ratio;
            }
        }
    }
}

// Uncertainty (CIEDE2000) of the model's prediction at `codes`: the
// covariance of its X, Y and Z factored as L L^T (Cholesky), and the
// CIEDE2000 of a move along each column of L summed in quadrature: for a
// difference locally quadratic in XYZ this is its expected square under
// the covariance whatever the factoring, so that errors the components
// share (a tone error along a primary, a common gain) count by the colour
// difference they make together, not as three independent moves.
double KROUncertaintyAt(const KroRefineModel& model, const KroTripleStruct& codes,
                        const KroTripleStruct& shown, const KroTripleStruct& white) {
    double cov[3][3];
    model.Covariance(codes, cov);
    // L in the lower triangle; a column with no variance left stays 0.
    double l[9];
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t k = 0; k < 3; ++k) {
            l[3 * i + k] = cov[i][k];
        }
    }
    KROCholeskyFactor(l, 3, true);
    double sum = 0.0;
    for (int32_t k = 0; k < 3; ++k) {
        const KroTripleStruct moved = {shown.c0 + l[k], shown.c1 + l[3 + k], shown.c2 + l[6 + k]};
        const double d = KRODeltaE2000(&white, &shown, &moved);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// The share of a correction c with uncertainty u a node moves by: the
// Wiener share c^2 / (c^2 + u^2), all of a correction well above its
// uncertainty, half of one as large as it, little of one within it.
double KROShareOf(double c, double u) {
    const double c2 = c * c;
    const double u2 = u * u;
    return c2 + u2 > 0.0 ? c2 / (c2 + u2) : 1.0;
}

// Whether a node may move for a predicted improvement `gain` with
// uncertainty u. Refined from readings all taken through lut (one chart,
// or earlier ones through the same table: the same readings pooled), the
// readings say nothing of how lut was made, and they cannot tell a table
// within their noise from one a pass can still improve: the model's own
// error at the node is as large as u, and a node re-solved onto it takes
// that error on. Then a node moves only when its predicted improvement
// exceeds its uncertainty. When an earlier chart was read through another
// table, lut is a later pass of readings pooled here, whose noise the
// pooled fit now averages out: the Wiener share alone decides.
bool KROMayMove(const KroRefineRunStruct& run, double gain, double u) {
    return ((run.laterPass || !run.chartGiven) && !run.misfit) || gain > u;
}
