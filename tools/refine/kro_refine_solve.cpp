// The refinement's solves on the corrected model: the white node's codes
// and every other node's.
#include <algorithm>
#include <cmath>

#include "colour/kro_lcms.h"
#include "colour/kro_matrix.h"
#include "engine/kro_layout.h"
#include "refine/kro_refine_stages.h"

namespace {

// Newton iterations of a node's re-solve, the probe step of its slopes (in
// codes) and the largest move per iteration.
constexpr int32_t kSolveIterations = 16;
constexpr double kProbeStep = 16.0;
constexpr double kMaxMove = 256.0;
// The white's chromaticity must come within this distance of the target.
constexpr double kXyTolerance = 2e-4;
// The search for the nearest showable colour: its first and last step (in
// codes; each a quarter of the one before) and its sweeps per step.
constexpr double kGamutFirstStep = 256.0;
constexpr double kGamutLastStep = 1.0;
constexpr int32_t kGamutSweeps = 8;
// A step is kept when it shows closer by more than this (CIEDE2000): far
// below anything seen, far above the last bits of a reading.
constexpr double kGamutGain = 1e-9;
// A target the gamut clamp moved by less than this share of the white's Y
// counts as showable.
constexpr double kGamutEdge = 1e-7;

// CIELAB distance (CIE76) against a white: the re-solve's own objective,
// cheap and smooth; the figures are CIEDE2000.
double KROLabF(double t) {
    // (6/29)^3, about 0.008856: the cube root and the straight line meet here at 6/29, so the
    // function has no jump for the solver to trip over.
    constexpr double kEpsilon = 216.0 / 24389.0;
    // The line also bounds the slope near zero, where the cube root's grows without limit, and
    // takes the negative ratios.
    return t > kEpsilon ? std::cbrt(t) : (841.0 / 108.0) * t + 4.0 / 29.0;
}

// Each component is taken as a ratio to the white, so the units cancel but no component of the
// white may be zero. The white itself gives (100, 0, 0).
KroTripleStruct KROToLab(const KroTripleStruct& xyz, const KroTripleStruct& white) {
    const double fx = KROLabF(xyz.c0 / white.c0);
    const double fy = KROLabF(xyz.c1 / white.c1);
    const double fz = KROLabF(xyz.c2 / white.c2);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double KROLabDistance(const KroTripleStruct& a, const KroTripleStruct& b) {
    const double d0 = a.c0 - b.c0;
    const double d1 = a.c1 - b.c1;
    const double d2 = a.c2 - b.c2;
    return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

// A continuous code clamped into 0..4095 (NaN passes through: the solve
// keeps its best iterate by its error, which a NaN never beats).
double KROClampSolveCode(double v) { return v < 0.0 ? 0.0 : (v > 4095.0 ? 4095.0 : v); }

// Probe step of channel j at code v: toward mid-range, so it stays in range.
double KROProbeStep(double v) { return v < 2048.0 ? kProbeStep : -kProbeStep; }

// Codes (continuous, 0..4095) at which the model shows `target`, by damped
// Newton steps from `start`; the iterate of the smallest CIELAB distance is
// kept.
KroTripleStruct KROSolveCodes(const KroShownStruct& model, const KroTripleStruct& target,
                              const KroTripleStruct& white, const KroTripleStruct& start) {
    const KroTripleStruct targetLab = KROToLab(target, white);
    KroTripleStruct q = start;
    KroTripleStruct best = q;
    double bestError = KROLabDistance(KROToLab(model.Shown(q), white), targetLab);
    for (int32_t k = 0; k < kSolveIterations; ++k) {
        const KroTripleStruct base = model.Shown(q);
        double jacobian[3][3];
        for (int32_t j = 0; j < 3; ++j) {
            KroTripleStruct moved = q;
            const double h = KROProbeStep(KROTripleAt(q, j));
            KROSetTripleAt(&moved, j, KROTripleAt(q, j) + h);
            const KroTripleStruct probe = model.Shown(moved);
            for (int32_t r = 0; r < 3; ++r) {
                jacobian[r][j] = (KROTripleAt(probe, r) - KROTripleAt(base, r)) / h;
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
            KROSetTripleAt(&q, j, KROClampSolveCode(KROTripleAt(q, j) + shrink * delta[j]));
        }
        const double error = KROLabDistance(KROToLab(model.Shown(q), white), targetLab);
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
// closest to `target` on the model, by CIEDE2000.
KroCodeStruct KRORoundCodes(const KroShownStruct& model, const KroTripleStruct& target,
                            const KroTripleStruct& white, const KroTripleStruct& q, double* error) {
    int32_t low[3];
    for (int32_t j = 0; j < 3; ++j) {
        low[j] = KROTruncateToInt(std::floor(KROTripleAt(q, j)));
    }
    KroCodeStruct best = {0, 0, 0};
    double bestError = 0.0;
    bool found = false;
    for (int32_t corner = 0; corner < 8; ++corner) {
        KroCodeStruct codes = {0, 0, 0};
        for (int32_t j = 0; j < 3; ++j) {
            KROSetCodeAt(&codes, j,
                         std::min(kKroCodeMax, std::max(0, low[j] + ((corner >> j) & 1))));
        }
        const KroTripleStruct shown = model.Shown(KROCodesAsTriple(codes));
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

// The two free channels solved by Newton steps on the chromaticity, the
// third at 4095; the integer codes nearest in chromaticity, and their
// distance from `white`.
KroCodeStruct KROSolveWhiteWith(const KroShownStruct& model, const KroXyStruct& white,
                                const KroCodeStruct& start, int32_t fixed, double* distance) {
    const int32_t freeChannel[2] = {fixed == 0 ? 1 : 0, fixed == 2 ? 1 : 2};
    KroTripleStruct q = KROCodesAsTriple(start);
    KROSetTripleAt(&q, fixed, 4095.0);
    for (int32_t k = 0; k < 2 * kSolveIterations; ++k) {
        const KroTripleStruct base = model.Shown(q);
        const double sb = base.c0 + base.c1 + base.c2;
        const double bx = base.c0 / sb;
        const double by = base.c1 / sb;
        double jac[2][2];
        for (int32_t f = 0; f < 2; ++f) {
            const int32_t j = freeChannel[f];
            KroTripleStruct moved = q;
            const double h = KROProbeStep(KROTripleAt(q, j));
            KROSetTripleAt(&moved, j, KROTripleAt(q, j) + h);
            const KroTripleStruct p = model.Shown(moved);
            const double sp = p.c0 + p.c1 + p.c2;
            jac[0][f] = (p.c0 / sp - bx) / h;
            jac[1][f] = (p.c1 / sp - by) / h;
        }
        const double error[2] = {white.x - bx, white.y - by};
        double step[2];
        if (!KROSolve2(jac, error, step)) {
            break;
        }
        double d0 = step[0];
        double d1 = step[1];
        const double largest = std::max(std::fabs(d0), std::fabs(d1));
        if (largest > kMaxMove) {
            d0 = d0 * (kMaxMove / largest);
            d1 = d1 * (kMaxMove / largest);
        }
        KROSetTripleAt(&q, freeChannel[0], KROClampSolveCode(KROTripleAt(q, freeChannel[0]) + d0));
        KROSetTripleAt(&q, freeChannel[1], KROClampSolveCode(KROTripleAt(q, freeChannel[1]) + d1));
        if (largest < 0.01) {
            break;
        }
    }
    const int32_t low0 = KROTruncateToInt(std::floor(KROTripleAt(q, freeChannel[0])));
    const int32_t low1 = KROTruncateToInt(std::floor(KROTripleAt(q, freeChannel[1])));
    KroCodeStruct candidate = {0, 0, 0};
    *distance = 1.0;
    for (int32_t corner = 0; corner < 4; ++corner) {
        KroTripleStruct c = q;
        KROSetTripleAt(&c, freeChannel[0],
                       static_cast<double>(std::min(kKroCodeMax, low0 + (corner & 1))));
        KROSetTripleAt(&c, freeChannel[1],
                       static_cast<double>(std::min(kKroCodeMax, low1 + (corner >> 1))));
        const double e = KROXyDistance(model.Shown(c), white);
        if (e < *distance) {
            *distance = e;
            candidate = {KROTruncateToInt(c.c0), KROTruncateToInt(c.c1), KROTruncateToInt(c.c2)};
        }
    }
    return candidate;
}

// The codes (continuous, in 0..4095) nearest in CIEDE2000 to `target`
// around `start`: a pattern search, each channel stepped both ways by
// halving steps, a step kept when it shows closer. For a target the panel
// cannot show, the colour it can show nearest to it, not the per-channel
// clamp of a solve toward it.
KroTripleStruct KRONearestShowable(const KroShownStruct& model, const KroTripleStruct& target,
                                   const KroTripleStruct& white, const KroTripleStruct& start) {
    // On whole codes from the whole codes around the solve's that show
    // nearest (not the solve's codes rounded: readings alike to their last
    // digits round a code at one half apart), so that they search alike.
    double startError = 0.0;
    KroTripleStruct q = KROCodesAsTriple(KRORoundCodes(model, target, white, start, &startError));
    KroTripleStruct shown = model.Shown(q);
    double best = KRODeltaE2000(&white, &shown, &target);
    for (double step = kGamutFirstStep; step >= kGamutLastStep; step /= 4.0) {
        for (int32_t sweep = 0; sweep < kGamutSweeps; ++sweep) {
            bool moved = false;
            for (int32_t j = 0; j < 3; ++j) {
                for (double sign : {1.0, -1.0}) {
                    KroTripleStruct probe = q;
                    KROSetTripleAt(&probe, j, KROClampSolveCode(KROTripleAt(q, j) + sign * step));
                    if (KROTripleAt(probe, j) == KROTripleAt(q, j)) {
                        continue;
                    }
                    const KroTripleStruct p = model.Shown(probe);
                    const double e = KRODeltaE2000(&white, &p, &target);
                    if (e < best - kGamutGain) {
                        best = e;
                        q = probe;
                        moved = true;
                        break;
                    }
                }
            }
            if (!moved) {
                break;
            }
        }
    }
    return q;
}

}  // namespace

KroTripleStruct KroShownStruct::Shown(const KroTripleStruct& codes) const {
    const KroTripleStruct v = forward ? model->Predict(codes) : model->Shown(codes);
    if (offset.c0 == 0.0 && offset.c1 == 0.0 && offset.c2 == 0.0) {
        return v;
    }
    return {v.c0 + offset.c0, v.c1 + offset.c1, v.c2 + offset.c2};
}

double KROXyDistance(const KroTripleStruct& xyz, const KroXyStruct& xy) {
    const double sum = xyz.c0 + xyz.c1 + xyz.c2;
    // Black has no chromaticity; 1.0 lies far outside the tolerance, so it cannot pass as a white.
    // A NaN sum ends here too.
    if (!(sum > 0.0)) {
        return 1.0;
    }
    const double dx = xyz.c0 / sum - xy.x;
    const double dy = xyz.c1 / sum - xy.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool KROSolveWhiteCodes(const KroShownStruct& model, const KroXyStruct& white,
                        const KroCodeStruct& start, KroCodeStruct* out) {
    bool found = false;
    double bestY = 0.0;
    for (int32_t fixed = 0; fixed < 3; ++fixed) {
        double distance = 1.0;
        const KroCodeStruct candidate = KROSolveWhiteWith(model, white, start, fixed, &distance);
        if (distance > kXyTolerance) {
            continue;
        }
        const double y = model.Shown(KROCodesAsTriple(candidate)).c1;
        if (!found || y > bestY) {
            found = true;
            bestY = y;
            *out = candidate;
        }
    }
    return found;
}

KroCodeStruct KROResolveNode(const KroShownStruct& model, const KroTripleStruct& target,
                             const KroTripleStruct& solveTarget, const KroTripleStruct& white,
                             const KroCodeStruct& start, double share, double* error) {
    const KroTripleStruct from = KROCodesAsTriple(start);
    KroTripleStruct q = KROSolveCodes(model, solveTarget, white, from);
    // A target the clamp moved (by more than the last digits of a target on
    // the gamut's edge) is outside what the panel shows.
    const double moved = std::max(std::fabs(solveTarget.c0 - target.c0),
                                  std::max(std::fabs(solveTarget.c1 - target.c1),
                                           std::fabs(solveTarget.c2 - target.c2)));
    if (moved > kGamutEdge * white.c1) {
        q = KRONearestShowable(model, target, white, q);
    }
    for (int32_t j = 0; j < 3; ++j) {
        KROSetTripleAt(&q, j,
                       KROTripleAt(from, j) + share * (KROTripleAt(q, j) - KROTripleAt(from, j)));
    }
    return KRORoundCodes(model, target, white, q, error);
}
