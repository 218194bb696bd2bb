// Closed-loop refinement: the residual of the panel against the forward
// model at the measured chart nodes, carried over the sub-lattice, and every
// node re-solved on the model times its residual.
#include "refine/kro_refine.h"
#include "engine/kro_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/kro_colour.h"
#include "engine/kro_panel.h"
#include "colour/kro_lcms.h"
#include "colour/kro_matrix.h"

namespace {

// Node indices per axis of the refinement chart's sub-lattice.
constexpr int32_t kChartLattice[] = {0, 4, 8, 12, 16};

// Newton iterations of a node's re-solve, the probe step of its slopes (in
// codes) and the largest move per iteration.
constexpr int32_t kSolveIterations = 16;
constexpr double kProbeStep = 16.0;
constexpr double kMaxMove = 256.0;
// A model component below this share of the white's luminance carries no
// residual: the ratio measured / predicted means nothing there.
constexpr double kResidualFloor = 1e-6;
// Residuals are limited to this size: a larger one is a measurement gone
// wrong, not a model error.
constexpr double kResidualLimit = 0.5;
// The tone error curves: smoothing of their slope changes, weight of the
// model's anchors, and the luminance share below which a sample's weight
// stops growing (samples weigh by the inverse square of their luminance).
constexpr double kToneSmoothing = 1e-2;
constexpr double kToneAnchorWeight = 10.0;
constexpr double kToneWeightFloor = 0.05;
// Neighbours of a node off the sub-lattice: measured nodes within this
// distance (in node steps) support it.
constexpr double kScatterRadius = 4.5;
// CIEDE2000 spread of repeated readings below which a node's step is damped.
constexpr double kNoiseDeltaE = 0.02;

double At(const KroTripleStruct& t, int32_t j) {
    return j == 0 ? t.c0 : (j == 1 ? t.c1 : t.c2);
}

void SetAt(KroTripleStruct* t, int32_t j, double v) {
    if (j == 0) {
        t->c0 = v;
    } else if (j == 1) {
        t->c1 = v;
    } else {
        t->c2 = v;
    }
}

KroTripleStruct ToTriple(const KroCodeStruct& c) {
    return {static_cast<double>(c.c0), static_cast<double>(c.c1), static_cast<double>(c.c2)};
}

int32_t AxisIndex(int32_t node, int32_t axis) {
    return axis == 0 ? node / kKroStrideA
                     : (axis == 1 ? (node % kKroStrideA) / kKroStrideB : node % kKroStrideB);
}

bool IsGrayNode(int32_t node) {
    return node % kKroGrayStride == 0;
}

// CIELAB distance (CIE76) against a white: the re-solve's own objective,
// cheap and smooth; the figures are CIEDE2000.
double LabF(double t) {
    constexpr double kEpsilon = 216.0 / 24389.0;
    return t > kEpsilon ? std::cbrt(t) : (841.0 / 108.0) * t + 4.0 / 29.0;
}

KroTripleStruct ToLab(const KroTripleStruct& xyz, const KroTripleStruct& white) {
    const double fx = LabF(xyz.c0 / white.c0);
    const double fy = LabF(xyz.c1 / white.c1);
    const double fz = LabF(xyz.c2 / white.c2);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double LabDistance(const KroTripleStruct& a, const KroTripleStruct& b) {
    const double d0 = a.c0 - b.c0;
    const double d1 = a.c1 - b.c1;
    const double d2 = a.c2 - b.c2;
    return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

// Knots (codes) of the per-channel curves of the model's tone error: dense
// near black, where the error changes fastest, every 128 codes above.
std::vector<double> ToneKnots() {
    std::vector<double> knots = {0.0, 32.0, 64.0, 96.0, 128.0, 192.0, 256.0, 320.0, 384.0,
                                 448.0};
    for (double k = 512.0; k < 4095.0; k += 128.0) {
        knots.push_back(k);
    }
    knots.push_back(4095.0);
    return knots;
}

// Solves the n x n system a x = b (row-major, overwritten) by Gaussian
// elimination with partial pivoting; false when it is singular.
bool SolveDense(std::vector<double>* a, std::vector<double>* b, size_t n) {
    std::vector<double>& m = *a;
    std::vector<double>& r = *b;
    for (size_t col = 0; col < n; ++col) {
        size_t pivot = col;
        for (size_t row = col + 1; row < n; ++row) {
            if (std::fabs(m[row * n + col]) > std::fabs(m[pivot * n + col])) {
                pivot = row;
            }
        }
        if (!(std::fabs(m[pivot * n + col]) > 0.0)) {
            return false;
        }
        if (pivot != col) {
            for (size_t k = 0; k < n; ++k) {
                std::swap(m[col * n + k], m[pivot * n + k]);
            }
            std::swap(r[col], r[pivot]);
        }
        for (size_t row = col + 1; row < n; ++row) {
            const double f = m[row * n + col] / m[col * n + col];
            if (f == 0.0) {
                continue;
            }
            for (size_t k = col; k < n; ++k) {
                m[row * n + k] -= f * m[col * n + k];
            }
            r[row] -= f * r[col];
        }
    }
    for (size_t i = n; i-- > 0;) {
        double v = r[i];
        for (size_t k = i + 1; k < n; ++k) {
            v -= m[i * n + k] * r[k];
        }
        r[i] = v / m[i * n + i];
    }
    return true;
}

// A piecewise-linear curve over the tone knots.
struct KroToneCurve {
    std::vector<double> knot;
    std::vector<double> value;

    double At(double code) const {
        if (knot.empty()) {
            return 0.0;
        }
        size_t k = 0;
        while (k + 2 < knot.size() && knot[k + 1] <= code) {
            ++k;
        }
        const double t = (code - knot[k]) / (knot[k + 1] - knot[k]);
        const double tc = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        return value[k] + tc * (value[k + 1] - value[k]);
    }
};

// One sample of a channel's tone error: at a code, with a weight.
struct KroToneSample {
    double code;
    double value;
    double weight;
};

// The smooth curve through the samples: least squares on the knots with a
// penalty on the change of slope, and the model's own anchors (the grid
// levels 0, 1365, 2730 and 4095, where the model shows what was measured).
KroToneCurve FitToneCurve(const std::vector<KroToneSample>& samples, double smoothing,
                          double anchorWeight) {
    KroToneCurve curve;
    curve.knot = ToneKnots();
    const size_t n = curve.knot.size();
    std::vector<double> a(n * n, 0.0);
    std::vector<double> b(n, 0.0);
    auto addPoint = [&](double code, double value, double weight) {
        size_t k = 0;
        while (k + 2 < n && curve.knot[k + 1] <= code) {
            ++k;
        }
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
    for (const KroToneSample& s : samples) {
        addPoint(s.code, s.value, s.weight);
    }
    for (int32_t level = 0; level <= 3; ++level) {
        addPoint(static_cast<double>(std::min(kKroCodeMax, level * kKroGridStep)), 0.0,
                 anchorWeight);
    }
    // Change of slope between neighbouring segments, per 1000 codes.
    for (size_t k = 1; k + 1 < n; ++k) {
        const double h0 = (curve.knot[k] - curve.knot[k - 1]) / 1000.0;
        const double h1 = (curve.knot[k + 1] - curve.knot[k]) / 1000.0;
        const double c[3] = {1.0 / h0, -(1.0 / h0 + 1.0 / h1), 1.0 / h1};
        const size_t idx[3] = {k - 1, k, k + 1};
        const double scale = smoothing * (h0 + h1) * 0.5;
        for (int32_t i = 0; i < 3; ++i) {
            for (int32_t j = 0; j < 3; ++j) {
                a[idx[i] * n + idx[j]] += scale * c[i] * c[j];
            }
        }
    }
    if (!SolveDense(&a, &b, n)) {
        curve.value.assign(n, 0.0);
        return curve;
    }
    curve.value = b;
    return curve;
}

// The forward model of M, with the per-channel tone error the chart shows
// added (in the basis of the measured primaries), times a residual: what
// the panel is taken to show.
class KroCorrectedModel {
public:
    explicit KroCorrectedModel(const KroMeasureStruct* measure) {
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
    }

    KroTripleStruct Predict(const KroTripleStruct& codes) const {
        KroTripleStruct xyz;
        KROPredictXyzFast(&context_, &codes, &xyz);
        return xyz;
    }

    // The model with the tone error curves.
    KroTripleStruct Base(const KroTripleStruct& codes) const {
        KroTripleStruct xyz = Predict(codes);
        if (tone_[0].knot.empty()) {
            return xyz;
        }
        const double d[3] = {tone_[0].At(codes.c0), tone_[1].At(codes.c1), tone_[2].At(codes.c2)};
        xyz.c0 += primaries_[0][0] * d[0] + primaries_[0][1] * d[1] + primaries_[0][2] * d[2];
        xyz.c1 += primaries_[1][0] * d[0] + primaries_[1][1] * d[1] + primaries_[1][2] * d[2];
        xyz.c2 += primaries_[2][0] * d[0] + primaries_[2][1] * d[1] + primaries_[2][2] * d[2];
        return xyz;
    }

    KroTripleStruct Shown(const KroTripleStruct& codes, const KroTripleStruct& residual) const {
        const KroTripleStruct p = Base(codes);
        return {p.c0 * (1.0 + residual.c0), p.c1 * (1.0 + residual.c1),
                p.c2 * (1.0 + residual.c2)};
    }

    // The difference measured - model in the primaries' basis: each
    // channel's share of it, as a fraction of its full output.
    bool ChannelShares(const KroTripleStruct& difference, double share[3]) const {
        const double b[3] = {difference.c0, difference.c1, difference.c2};
        return KROSolve3(primaries_, b, share);
    }

    void SetTone(int32_t channel, const KroToneCurve& curve) { tone_[channel] = curve; }

private:
    KroTripleStruct gamma_ = {0.0, 0.0, 0.0};
    KroPanelContextStruct context_;
    double primaries_[3][3];
    KroToneCurve tone_[3];
};

double ClampCode(double v) {
    return v < 0.0 ? 0.0 : (v > 4095.0 ? 4095.0 : v);
}

// Probe step of channel j at code v: toward mid-range, so it stays in range.
double ProbeStep(double v) {
    return v < 2048.0 ? kProbeStep : -kProbeStep;
}

// Codes (continuous, 0..4095) at which the corrected model shows `target`,
// by damped Newton steps from `start`; the iterate of the smallest CIELAB
// distance is kept.
KroTripleStruct SolveCodes(const KroCorrectedModel& model, const KroTripleStruct& residual,
                           const KroTripleStruct& target, const KroTripleStruct& white,
                           const KroTripleStruct& start) {
    const KroTripleStruct targetLab = ToLab(target, white);
    KroTripleStruct q = start;
    KroTripleStruct best = q;
    double bestError = LabDistance(ToLab(model.Shown(q, residual), white), targetLab);
    for (int32_t k = 0; k < kSolveIterations; ++k) {
        const KroTripleStruct base = model.Shown(q, residual);
        double jacobian[3][3];
        for (int32_t j = 0; j < 3; ++j) {
            KroTripleStruct moved = q;
            const double h = ProbeStep(At(q, j));
            SetAt(&moved, j, At(q, j) + h);
            const KroTripleStruct probe = model.Shown(moved, residual);
            for (int32_t r = 0; r < 3; ++r) {
                jacobian[r][j] = (At(probe, r) - At(base, r)) / h;
            }
        }
        const double rhs[3] = {target.c0 - base.c0, target.c1 - base.c1, target.c2 - base.c2};
        double delta[3];
        if (!KROSolve3(jacobian, rhs, delta)) {
            break;
        }
        const double largest =
            std::max(std::fabs(delta[0]), std::max(std::fabs(delta[1]), std::fabs(delta[2])));
        const double shrink = largest > kMaxMove ? kMaxMove / largest : 1.0;
        for (int32_t j = 0; j < 3; ++j) {
            SetAt(&q, j, ClampCode(At(q, j) + shrink * delta[j]));
        }
        const double error = LabDistance(ToLab(model.Shown(q, residual), white), targetLab);
        if (error < bestError) {
            bestError = error;
            best = q;
        }
        if (largest < 0.01) {
            break;
        }
    }
    return best;
}

// The integer codes next to `q` (each channel rounded down or up) that show
// closest to `target` on the corrected model, by CIEDE2000.
KroCodeStruct RoundCodes(const KroCorrectedModel& model, const KroTripleStruct& residual,
                         const KroTripleStruct& target, const KroTripleStruct& white,
                         const KroTripleStruct& q, double* error) {
    int32_t low[3];
    for (int32_t j = 0; j < 3; ++j) {
        low[j] = KROTruncateToInt(std::floor(At(q, j)));
    }
    KroCodeStruct best = {0, 0, 0};
    double bestError = 0.0;
    bool found = false;
    for (int32_t corner = 0; corner < 8; ++corner) {
        int32_t code[3];
        for (int32_t j = 0; j < 3; ++j) {
            code[j] = std::min(kKroCodeMax, std::max(0, low[j] + ((corner >> j) & 1)));
        }
        const KroCodeStruct codes = {code[0], code[1], code[2]};
        const KroTripleStruct shown = model.Shown(ToTriple(codes), residual);
        const double e = KRODeltaE2000(&white, &shown, &target);
        if (!found || e < bestError) {
            best = codes;
            bestError = e;
            found = true;
        }
    }
    *error = bestError;
    return best;
}

// Chromaticity distance of an XYZ colour from (x, y).
double XyDistance(const KroTripleStruct& xyz, const KroXyStruct& xy) {
    const double sum = xyz.c0 + xyz.c1 + xyz.c2;
    if (!(sum > 0.0)) {
        return 1.0;
    }
    const double dx = xyz.c0 / sum - xy.x;
    const double dy = xyz.c1 / sum - xy.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The white: one channel at 4095 and the other two solved for the target
// chromaticity on the corrected model; of the channels that can be the one
// at 4095 (the others then in range), the brightest result. False when no
// channel gives the chromaticity.
bool SolveWhite(const KroCorrectedModel& model, const KroTripleStruct& residual,
                const KroXyStruct& white, const KroCodeStruct& start, KroCodeStruct* out) {
    constexpr double kXyTolerance = 2e-4;
    bool found = false;
    double bestY = 0.0;
    for (int32_t fixed = 0; fixed < 3; ++fixed) {
        const int32_t free0 = fixed == 0 ? 1 : 0;
        const int32_t free1 = fixed == 2 ? 1 : 2;
        KroTripleStruct q = ToTriple(start);
        SetAt(&q, fixed, 4095.0);
        for (int32_t k = 0; k < 2 * kSolveIterations; ++k) {
            const KroTripleStruct base = model.Shown(q, residual);
            const double sb = base.c0 + base.c1 + base.c2;
            const double bx = base.c0 / sb;
            const double by = base.c1 / sb;
            double jac[2][2];
            const int32_t freeChannel[2] = {free0, free1};
            for (int32_t f = 0; f < 2; ++f) {
                const int32_t j = freeChannel[f];
                KroTripleStruct moved = q;
                const double h = ProbeStep(At(q, j));
                SetAt(&moved, j, At(q, j) + h);
                const KroTripleStruct p = model.Shown(moved, residual);
                const double sp = p.c0 + p.c1 + p.c2;
                jac[0][f] = (p.c0 / sp - bx) / h;
                jac[1][f] = (p.c1 / sp - by) / h;
            }
            const double det = jac[0][0] * jac[1][1] - jac[0][1] * jac[1][0];
            if (!(std::fabs(det) > 0.0)) {
                break;
            }
            const double ex = white.x - bx;
            const double ey = white.y - by;
            double d0 = (ex * jac[1][1] - jac[0][1] * ey) / det;
            double d1 = (jac[0][0] * ey - ex * jac[1][0]) / det;
            const double largest = std::max(std::fabs(d0), std::fabs(d1));
            if (largest > kMaxMove) {
                d0 = d0 * (kMaxMove / largest);
                d1 = d1 * (kMaxMove / largest);
            }
            SetAt(&q, free0, ClampCode(At(q, free0) + d0));
            SetAt(&q, free1, ClampCode(At(q, free1) + d1));
            if (largest < 0.01) {
                break;
            }
        }
        // The integer codes next to the solution closest in chromaticity.
        const int32_t low0 = KROTruncateToInt(std::floor(At(q, free0)));
        const int32_t low1 = KROTruncateToInt(std::floor(At(q, free1)));
        KroCodeStruct candidate = {0, 0, 0};
        double candidateError = 1.0;
        for (int32_t corner = 0; corner < 4; ++corner) {
            KroTripleStruct c = q;
            SetAt(&c, free0, static_cast<double>(std::min(kKroCodeMax, low0 + (corner & 1))));
            SetAt(&c, free1, static_cast<double>(std::min(kKroCodeMax, low1 + (corner >> 1))));
            const double e = XyDistance(model.Shown(c, residual), white);
            if (e < candidateError) {
                candidateError = e;
                candidate = {KROTruncateToInt(c.c0), KROTruncateToInt(c.c1),
                             KROTruncateToInt(c.c2)};
            }
        }
        if (candidateError > kXyTolerance) {
            continue;
        }
        const double y = model.Shown(ToTriple(candidate), residual).c1;
        if (!found || y > bestY) {
            found = true;
            bestY = y;
            *out = candidate;
        }
    }
    return found;
}

// Tetrahedral weights of the point (fa, fb, fc) (fractions in 0..1) at the
// eight corners of a cell, corner bit j standing for axis j's upper side.
void TetrahedralWeights(const double f[3], double weight[8]) {
    int32_t order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&f](int32_t a, int32_t b) {
        return f[a] != f[b] ? f[a] > f[b] : a < b;
    });
    std::fill(weight, weight + 8, 0.0);
    int32_t corner = 0;
    double previous = 1.0;
    for (int32_t k = 0; k < 3; ++k) {
        weight[corner] += previous - f[order[k]];
        previous = f[order[k]];
        corner |= 1 << order[k];
    }
    weight[corner] += previous;
}

// Figures of a set of node differences.
KroRefineFiguresStruct FiguresOf(const std::vector<int32_t>& nodes,
                                 const std::vector<double>& delta) {
    KroRefineFiguresStruct f = {0, 0.0, 0.0, -1, 0.0, 0.0};
    double sum = 0.0;
    double graySum = 0.0;
    int32_t grayCount = 0;
    for (size_t k = 0; k < nodes.size(); ++k) {
        sum += delta[k];
        if (f.maxNode < 0 || delta[k] > f.max) {
            f.max = delta[k];
            f.maxNode = nodes[k];
        }
        if (IsGrayNode(nodes[k])) {
            graySum += delta[k];
            ++grayCount;
        }
        if (nodes[k] == kKroWhiteNode) {
            f.white = delta[k];
        }
    }
    f.count = static_cast<int32_t>(nodes.size());
    f.mean = nodes.empty() ? 0.0 : sum / static_cast<double>(nodes.size());
    f.grayMean = grayCount == 0 ? 0.0 : graySum / static_cast<double>(grayCount);
    return f;
}

}  // namespace

std::vector<int32_t> KRORefineChartNodes() {
    std::vector<int32_t> nodes;
    for (int32_t a : kChartLattice) {
        for (int32_t b : kChartLattice) {
            for (int32_t c : kChartLattice) {
                nodes.push_back(KRONodeIndex(a, b, c));
            }
        }
    }
    for (int32_t k = 0; k < kKroAxisNodes; ++k) {
        nodes.push_back(k * kKroGrayStride);
    }
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    return nodes;
}

bool KRORefineTable(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                    const KroLutStruct* lut, const std::vector<KroRefineMeasuredStruct>& measured,
                    const std::vector<KroRefineChartStruct>& earlier,
                    const KroRefineParamStruct& params, KroLutStruct* refined,
                    KroRefineSummaryStruct* summary, std::string* message) {
    if (!KROColourAvailable()) {
        *message = "this kro was built without LittleCMS 2: no colour differences";
        return false;
    }
    // Readings of earlier charts where their table showed the codes `lut`
    // shows are pooled with the chart's.
    std::vector<KroRefineMeasuredStruct> pooled = measured;
    for (const KroRefineChartStruct& chart : earlier) {
        for (const KroRefineMeasuredStruct& m : chart.measured) {
            if (m.node >= 0 && m.node < kKroNodeCount &&
                KROSameCodes(chart.lut.node[m.node], lut->node[m.node])) {
                pooled.push_back(m);
            }
        }
    }
    // Repeated measurements of a node are averaged.
    std::map<int32_t, std::pair<KroTripleStruct, int32_t>> sums;
    for (const KroRefineMeasuredStruct& m : pooled) {
        if (m.node < 0 || m.node >= kKroNodeCount) {
            *message = "measured node " + std::to_string(m.node) + " is no table node";
            return false;
        }
        if (!std::isfinite(m.xyz.c0) || !std::isfinite(m.xyz.c1) || !std::isfinite(m.xyz.c2) ||
            m.xyz.c0 < 0.0 || m.xyz.c1 < 0.0 || m.xyz.c2 < 0.0) {
            *message = "measured node " + std::to_string(m.node) +
                       ": X, Y and Z must be finite and not negative";
            return false;
        }
        auto& s = sums[m.node];
        s.first.c0 += m.xyz.c0;
        s.first.c1 += m.xyz.c1;
        s.first.c2 += m.xyz.c2;
        s.second += 1;
    }
    if (sums.count(kKroWhiteNode) == 0) {
        *message = "the measured chart holds no white (node 4912, codes 4095,4095,4095)";
        return false;
    }
    const double goldenWhiteY = golden->node[kKroWhiteNode].c2;
    if (!(goldenWhiteY > 0.0)) {
        *message = "golden white Y must be above 0";
        return false;
    }

    std::vector<int32_t> nodes;
    std::vector<KroTripleStruct> shown;
    std::vector<int32_t> slot(kKroNodeCount, -1);
    for (const auto& entry : sums) {
        const double n = static_cast<double>(entry.second.second);
        slot[entry.first] = static_cast<int32_t>(nodes.size());
        nodes.push_back(entry.first);
        shown.push_back({entry.second.first.c0 / n, entry.second.first.c1 / n,
                         entry.second.first.c2 / n});
    }
    const KroTripleStruct measuredWhite = shown[slot[kKroWhiteNode]];
    if (!(measuredWhite.c1 > 0.0)) {
        *message = "measured white Y must be above 0";
        return false;
    }

    KroCorrectedModel model(measure);
    const KroXyStruct goldenWhiteXy = {golden->node[kKroWhiteNode].c0,
                                       golden->node[kKroWhiteNode].c1};

    // Targets as kro verify takes them: golden luminance scaled to the white.
    auto targetOf = [&](int32_t i, double whiteY) {
        const KroTripleStruct& g = golden->node[i];
        return KROXyzOfXyy({g.c0, g.c1, g.c2 * (whiteY / goldenWhiteY)});
    };

    // The measured error and the residual of every measured node.
    KroRefineSummaryStruct s = {};
    s.measuredNodes = static_cast<int32_t>(nodes.size());
    s.whiteYBefore = measuredWhite.c1;
    const KroTripleStruct whiteBefore = KROXyzOfXyy({goldenWhiteXy.x, goldenWhiteXy.y, measuredWhite.c1});
    // The per-channel tone error the chart shows: at every measured node,
    // the difference from the model split into the channels' shares, as
    // samples at the node's codes of a smooth curve per channel.
    {
        std::vector<KroToneSample> samples[3];
        for (size_t k = 0; k < nodes.size(); ++k) {
            const KroTripleStruct codes = ToTriple(lut->node[nodes[k]]);
            const KroTripleStruct predicted = model.Predict(codes);
            const KroTripleStruct difference = {shown[k].c0 - predicted.c0,
                                                shown[k].c1 - predicted.c1,
                                                shown[k].c2 - predicted.c2};
            double d[3];
            if (!model.ChannelShares(difference, d)) {
                continue;
            }
            const double lum = shown[k].c1 / measuredWhite.c1;
            const double weight = 1.0 / ((lum + kToneWeightFloor) * (lum + kToneWeightFloor));
            for (int32_t c = 0; c < 3; ++c) {
                if (At(codes, c) > 0.0) {
                    samples[c].push_back({At(codes, c), d[c], weight});
                }
            }
        }
        for (int32_t c = 0; c < 3; ++c) {
            model.SetTone(c, FitToneCurve(samples[c], kToneSmoothing, kToneAnchorWeight));
        }
    }

    std::vector<double> errorBefore(nodes.size());
    std::vector<KroTripleStruct> residual(nodes.size());
    std::vector<double> share(nodes.size());
    for (size_t k = 0; k < nodes.size(); ++k) {
        const KroTripleStruct target = targetOf(nodes[k], measuredWhite.c1);
        errorBefore[k] = KRODeltaE2000(&whiteBefore, &shown[k], &target);
        const KroTripleStruct predicted = model.Base(ToTriple(lut->node[nodes[k]]));
        for (int32_t j = 0; j < 3; ++j) {
            const double p = At(predicted, j);
            double r = p > kResidualFloor * measuredWhite.c1 ? At(shown[k], j) / p - 1.0 : 0.0;
            r = std::max(-kResidualLimit, std::min(kResidualLimit, r));
            SetAt(&residual[k], j, r);
        }
        // The share of the move a node takes: all of it where its error is
        // well above the noise, half where the two are equal, and less the
        // further the error lies within the noise (e^2 / (e^2 + noise^2)).
        const double e2 = errorBefore[k] * errorBefore[k];
        const double n2 = kNoiseDeltaE * kNoiseDeltaE;
        share[k] = e2 + n2 > 0.0 ? e2 / (e2 + n2) : 1.0;
        if (errorBefore[k] <= kNoiseDeltaE) {
            ++s.dampedNodes;
        }
    }
    s.before = FiguresOf(nodes, errorBefore);

    // The gray axis: the residual of every gray node, measured or carried
    // linearly from the nearest measured ones; a node's gray trend is the
    // residual there at its mean axis index.
    KroTripleStruct gray[kKroAxisNodes];
    {
        std::vector<int32_t> known;
        for (int32_t k = 0; k < kKroAxisNodes; ++k) {
            if (slot[k * kKroGrayStride] >= 0) {
                known.push_back(k);
            }
        }
        for (int32_t k = 0; k < kKroAxisNodes; ++k) {
            const auto upper = std::lower_bound(known.begin(), known.end(), k);
            if (upper != known.end() && *upper == k) {
                gray[k] = residual[slot[k * kKroGrayStride]];
            } else if (upper == known.begin()) {
                gray[k] = residual[slot[*upper * kKroGrayStride]];
            } else if (upper == known.end()) {
                gray[k] = residual[slot[known.back() * kKroGrayStride]];
            } else {
                const int32_t lo = *(upper - 1);
                const int32_t hi = *upper;
                const double t = static_cast<double>(k - lo) / static_cast<double>(hi - lo);
                const KroTripleStruct& a = residual[slot[lo * kKroGrayStride]];
                const KroTripleStruct& b = residual[slot[hi * kKroGrayStride]];
                gray[k] = {a.c0 + t * (b.c0 - a.c0), a.c1 + t * (b.c1 - a.c1),
                           a.c2 + t * (b.c2 - a.c2)};
            }
        }
    }
    auto grayTrend = [&gray](int32_t node) {
        const double s3 = static_cast<double>(AxisIndex(node, 0) + AxisIndex(node, 1) +
                                              AxisIndex(node, 2)) /
                          3.0;
        const int32_t lo = std::min(kKroAxisNodes - 2, KROTruncateToInt(std::floor(s3)));
        const double t = s3 - static_cast<double>(lo);
        const KroTripleStruct& a = gray[lo];
        const KroTripleStruct& b = gray[lo + 1];
        return KroTripleStruct{a.c0 + t * (b.c0 - a.c0), a.c1 + t * (b.c1 - a.c1),
                               a.c2 + t * (b.c2 - a.c2)};
    };

    // The sub-lattice: axis indices at which every node of the lattice they
    // span is measured, black and white corners included.
    std::vector<int32_t> axis;
    for (int32_t k = 0; k < kKroAxisNodes; ++k) {
        if (slot[KRONodeIndex(k, 0, 0)] >= 0 && slot[KRONodeIndex(0, k, 0)] >= 0 &&
            slot[KRONodeIndex(0, 0, k)] >= 0) {
            axis.push_back(k);
        }
    }
    bool lattice = axis.size() >= 2 && axis.front() == 0 && axis.back() == kKroAxisNodes - 1;
    for (int32_t a : axis) {
        for (int32_t b : axis) {
            for (int32_t c : axis) {
                lattice = lattice && slot[KRONodeIndex(a, b, c)] >= 0;
            }
        }
    }
    s.lattice = lattice;
    s.latticeAxis = lattice ? static_cast<int32_t>(axis.size()) : 0;

    // Residual and step share of every node: its own where measured; from
    // the sub-lattice cell around it (tetrahedral, detrended along the gray
    // axis) or from the measured nodes near it otherwise. A node without
    // measured neighbours has no support and is left as it is.
    std::vector<KroTripleStruct> nodeResidual(kKroNodeCount, KroTripleStruct{0.0, 0.0, 0.0});
    std::vector<double> nodeShare(kKroNodeCount, 0.0);
    std::vector<bool> supported(kKroNodeCount, false);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        if (slot[i] >= 0) {
            nodeResidual[i] = residual[slot[i]];
            nodeShare[i] = share[slot[i]];
            supported[i] = true;
            continue;
        }
        std::vector<std::pair<int32_t, double>> weights;
        if (lattice) {
            int32_t lower[3];
            int32_t upper[3];
            double f[3];
            for (int32_t j = 0; j < 3; ++j) {
                const int32_t v = AxisIndex(i, j);
                size_t u = 0;
                while (u + 2 < axis.size() && axis[u + 1] <= v) {
                    ++u;
                }
                lower[j] = axis[u];
                upper[j] = axis[u + 1];
                f[j] = static_cast<double>(v - lower[j]) / static_cast<double>(upper[j] - lower[j]);
            }
            double w[8];
            TetrahedralWeights(f, w);
            for (int32_t corner = 0; corner < 8; ++corner) {
                if (w[corner] > 0.0) {
                    const int32_t n = KRONodeIndex((corner & 1) ? upper[0] : lower[0],
                                                   (corner & 2) ? upper[1] : lower[1],
                                                   (corner & 4) ? upper[2] : lower[2]);
                    weights.push_back({slot[n], w[corner]});
                }
            }
        } else {
            double total = 0.0;
            for (size_t k = 0; k < nodes.size(); ++k) {
                double d2 = 0.0;
                for (int32_t j = 0; j < 3; ++j) {
                    const double d = static_cast<double>(AxisIndex(i, j) - AxisIndex(nodes[k], j));
                    d2 += d * d;
                }
                if (d2 <= kScatterRadius * kScatterRadius) {
                    weights.push_back({static_cast<int32_t>(k), 1.0 / d2});
                    total += 1.0 / d2;
                }
            }
            for (auto& w : weights) {
                w.second /= total;
            }
        }
        if (weights.empty()) {
            continue;
        }
        KroTripleStruct r = grayTrend(i);
        double sh = 0.0;
        for (const auto& w : weights) {
            const KroTripleStruct trend = grayTrend(nodes[w.first]);
            const KroTripleStruct& own = residual[w.first];
            r.c0 += w.second * (own.c0 - trend.c0);
            r.c1 += w.second * (own.c1 - trend.c1);
            r.c2 += w.second * (own.c2 - trend.c2);
            sh += w.second * share[w.first];
        }
        nodeResidual[i] = r;
        nodeShare[i] = sh;
        supported[i] = true;
    }

    // The white first: it sets the luminance every target is scaled to.
    KroLutStruct out = *lut;
    {
        const KroTripleStruct& r = nodeResidual[kKroWhiteNode];
        KroCodeStruct white = lut->node[kKroWhiteNode];
        const double oldError = XyDistance(model.Shown(ToTriple(white), r), params.targetWhite);
        KroCodeStruct solved;
        if (SolveWhite(model, r, params.targetWhite, white, &solved) &&
            XyDistance(model.Shown(ToTriple(solved), r), params.targetWhite) <= oldError) {
            // A damped step moves the codes part of the way.
            const double part = nodeShare[kKroWhiteNode];
            if (part < 1.0) {
                auto partWay = [part](int32_t from, int32_t to) {
                    return KRORoundHalfUp(static_cast<double>(from) +
                                          part * static_cast<double>(to - from));
                };
                solved = {partWay(white.c0, solved.c0), partWay(white.c1, solved.c1),
                          partWay(white.c2, solved.c2)};
            }
            white = solved;
        }
        out.node[kKroWhiteNode] = white;
    }
    const double whiteY = model.Shown(ToTriple(out.node[kKroWhiteNode]),
                                      nodeResidual[kKroWhiteNode]).c1;
    s.whiteYAfter = whiteY;
    const KroTripleStruct whiteAfter = KROXyzOfXyy({goldenWhiteXy.x, goldenWhiteXy.y, whiteY});

    // Every other node but black, re-solved on the model times its residual.
    for (int32_t i = 1; i < kKroWhiteNode; ++i) {
        if (!supported[i]) {
            ++s.keptNodes;
            continue;
        }
        const KroTripleStruct& r = nodeResidual[i];
        KroTripleStruct target = targetOf(i, whiteY);
        KroTripleStruct solveTarget = target;
        KROClampXyzToGamut(measure, &solveTarget);
        const KroTripleStruct start = ToTriple(lut->node[i]);
        KroTripleStruct q = SolveCodes(model, r, solveTarget, whiteAfter, start);
        for (int32_t j = 0; j < 3; ++j) {
            SetAt(&q, j, At(start, j) + nodeShare[i] * (At(q, j) - At(start, j)));
        }
        double newError = 0.0;
        const KroCodeStruct codes = RoundCodes(model, r, target, whiteAfter, q, &newError);
        const KroTripleStruct oldShown = model.Shown(start, r);
        const double oldError = KRODeltaE2000(&whiteAfter, &oldShown, &target);
        if (newError < oldError) {
            out.node[i] = codes;
        } else {
            ++s.keptNodes;
        }
    }

    // Predicted figures of the measured nodes through the refined table.
    std::vector<double> errorAfter(nodes.size());
    for (size_t k = 0; k < nodes.size(); ++k) {
        const KroTripleStruct target = targetOf(nodes[k], whiteY);
        const KroTripleStruct predicted = model.Shown(ToTriple(out.node[nodes[k]]), residual[k]);
        errorAfter[k] = KRODeltaE2000(&whiteAfter, &predicted, &target);
    }
    s.after = FiguresOf(nodes, errorAfter);
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct& a = lut->node[i];
        const KroCodeStruct& b = out.node[i];
        if (a.c0 != b.c0 || a.c1 != b.c1 || a.c2 != b.c2) {
            ++s.movedNodes;
        }
    }
    *refined = out;
    *summary = s;
    return true;
}

std::string KRORefineSummaryLine(const KroRefineSummaryStruct& s) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "refine: %d nodes measured: mean dE2000 %.3f, max %.3f (node %d), white %.3f "
                  "before; predicted after: mean %.3f, max %.3f (node %d), white %.3f; "
                  "%d entries changed",
                  s.measuredNodes, s.before.mean, s.before.max, s.before.maxNode, s.before.white,
                  s.after.mean, s.after.max, s.after.maxNode, s.after.white, s.movedNodes);
    return line;
}
