// Correction generation: the generator with its node loop, the white level
// search, the iterative node solver on the forward model, the low- and
// high-gray solvers and the near-gray model they share.
//
// Every double operation below is written in the order and grouping that the
// solvers' thresholds depend on; the build forbids fused multiply-add. No
// function allocates, and nothing outlives a call.
#include <cmath>
#include <cstdint>

#include "engine/kro_colour.h"
#include "engine/kro_layout.h"
#include "engine/kro_correction.h"
#include "engine/kro_panel.h"

namespace {

constexpr int32_t kKroSolveSteps = 19;     // Newton evaluations per solve
// Gray nodes with codes up to 512 go to the low-gray solver, those above to
// the high-gray solver.
constexpr int32_t kKroLowGrayMaxCode = 512;
constexpr double kKroInitialBest = 50.0;   // an error must fall below this
constexpr double kKroWhiteStartOffset = 100.0;
constexpr double kKroWhiteStep = 0.1;

// The white search climbs from 100 below patch 63's Y in steps of 0.1 (a
// dim white from 0 in steps of a thousandth of it, the levels not above 0
// skipped, each still a step); a
// valid panel cannot show a white brighter than its full white at the target
// chromaticity, so it stops after about 1000 steps. 20000 steps (the level
// 1900 above patch 63's Y) is far beyond any valid panel and bounds the cost
// of a failed search to a few generations' worth of solves. A step count
// rather than a level bound also ends the search when the levels are NaN.
constexpr int32_t kKroWhiteMaxSteps = 20000;

// Code sums and differences saturate at the signed 32-bit limits, so that
// perturbed and offset codes never overflow, whatever iterate they start from.
int32_t KROSaturate(int64_t v) {
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

// Difference of two codes as a double (exact: it needs at most 33 bits).
double KROCodeDiff(int32_t a, int32_t b) {
    return static_cast<double>(static_cast<int64_t>(a) - static_cast<int64_t>(b));
}

// Blend of two xyY colours through XYZ.
void KROBlend(const KroTripleStruct& first, const KroTripleStruct& second, double t,
              KroTripleStruct* result) {
    KROXyzLerp(result, first.c0, first.c1, first.c2, second.c0, second.c1, second.c2, t);
}

// The forward model a solve predicts with: the panel context of the fast
// path, or, when `panel` is null, KROPredictXyz on the measurement set.
// Both give the same XYZ to the last bit.
struct KroModelStruct {
    const KroMeasureStruct* measure;
    const KroTripleStruct* gamma;
    const KroPanelContextStruct* panel;
};

bool KROSolveNodeWith(const KroModelStruct& model, const KroTripleStruct* target,
                      KroTripleStruct* drive, KroCodeStruct* out);
void KROEvaluateWith(const KroModelStruct& model, KroWarpCacheStruct* cache,
                     const KroTripleStruct* codes, const KroTripleStruct* target,
                     KroCorrectionStruct* result);
bool KROFindWhiteLevelWith(const KroModelStruct& model, const KroMatrixStruct* matrix,
                           KroXyStruct white, double* level, KroCodeStruct* codes,
                           KroTripleStruct* solvedTarget);
bool KROSolveHighGrayWith(const KroMeasureStruct* measure, KroCodeStruct codes,
                          const KroTripleStruct* target, KroCodeStruct* out);
int32_t KROGenerateWith(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                        const KroGenerationParamStruct* params, bool fast, KroLutStruct* lut,
                        KroGenerationResultStruct* result);

}  // namespace

// ---------------------------------------------------------------------------
// Generator
// ---------------------------------------------------------------------------

int32_t KROInitWhiteDefault(KroWhiteDefaultStruct* whiteDefault) {
    whiteDefault->i0 = 0;
    whiteDefault->i1 = 1;
    whiteDefault->x = kKroDefaultTargetWhite.x;
    whiteDefault->y = kKroDefaultTargetWhite.y;
    return 1;
}

void KROFillIdentityTable(KroLutStruct* lut) {
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        lut->node[i] = KRONodeCodes(i);
    }
}

void KROBuildPrimariesMatrix(const KroMeasureStruct* measure, KroMatrixStruct* primaries) {
    static const int32_t kPrimaryPatch[3] = {kKroPatchPrimary0, kKroPatchPrimary1,
                                             kKroPatchPrimary2};
    for (int32_t c = 0; c < 3; ++c) {
        const KroTripleStruct& p = measure->patch[kPrimaryPatch[c]];
        KROXyyToXyz(&primaries->m[0][c], &primaries->m[1][c], &primaries->m[2][c], p.c0, p.c1,
                    p.c2);
    }
}

int32_t KROGenerateCorrection(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                              const KroGenerationParamStruct* params, KroLutStruct* lut,
                              KroGenerationResultStruct* result) {
    return KROGenerateWith(golden, measure, params, true, lut, result);
}

int32_t KROGenerateCorrectionStraightforward(const KroGoldenStruct* golden,
                                             const KroMeasureStruct* measure,
                                             const KroGenerationParamStruct* params,
                                             KroLutStruct* lut, KroGenerationResultStruct* result) {
    return KROGenerateWith(golden, measure, params, false, lut, result);
}

namespace {

// Clamps a stored entry into 0..4095; true when a code had to move.
bool KROClampEntry(KroCodeStruct* entry) {
    const KroCodeStruct before = *entry;
    entry->c0 = KROClampedCode(entry->c0);
    entry->c1 = KROClampedCode(entry->c1);
    entry->c2 = KROClampedCode(entry->c2);
    return !KROSameCodes(before, *entry);
}

// The xyY of a target XYZ, for the result record.
KroTripleStruct KROTargetXyy(const KroTripleStruct& xyz) {
    KroTripleStruct xyy;
    KROXyzToXyy(&xyy, xyz.c0, xyz.c1, xyz.c2);
    return xyy;
}

int32_t KROGenerateWith(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                        const KroGenerationParamStruct* params, bool fast, KroLutStruct* lut,
                        KroGenerationResultStruct* result) {
    if (golden == nullptr || measure == nullptr || params == nullptr || lut == nullptr) {
        return 0;
    }
    const KroXyStruct white = {params->targetWhiteX, params->targetWhiteY};
    if (white.x == 0.0 && white.y == 0.0) {
        return 0;
    }
    const double goldenWhiteY = golden->node[kKroWhiteNode].c2;
    if (!(goldenWhiteY > 0.0) || !std::isfinite(goldenWhiteY)) {
        return 0;
    }

    const double fullWhiteY = measure->patch[kKroPatchWhite].c2;

    KroTripleStruct gamma = {0.0, 0.0, 0.0};
    KROEstimateGamma(measure, &gamma);

    KroMatrixStruct primaries = {};
    KROBuildPrimariesMatrix(measure, &primaries);

    // The panel context is prepared once for all the solves of the generation.
    KroPanelContextStruct panel;
    KROInitPanelContext(measure, &gamma, &panel);
    const KroModelStruct model = {measure, &gamma, fast ? &panel : nullptr};

    // The search works on a local white so that a failed search leaves the
    // caller's table as it was.
    double whiteLevel = fullWhiteY;
    KroCodeStruct whiteCodes = {0, 0, 0};
    KroTripleStruct whiteTarget = {0.0, 0.0, 0.0};
    if (!KROFindWhiteLevelWith(model, &primaries, white, &whiteLevel, &whiteCodes, &whiteTarget)) {
        return 0;
    }
    lut->node[kKroWhiteNode] = whiteCodes;

    const double scale = whiteLevel / goldenWhiteY;

    lut->node[0].c0 = 0;
    lut->node[0].c1 = 0;
    lut->node[0].c2 = 0;

    int32_t unsolved = 0;
    int32_t clampedNodes = 0;
    for (int32_t i = 1; i < kKroWhiteNode; ++i) {
        const KroCodeStruct codes = KRONodeCodes(i);

        const double x = golden->node[i].c0;
        const double y = golden->node[i].c1;
        const double lum = golden->node[i].c2;
        KroTripleStruct target;
        target.c0 = scale * ((x / y) * lum);
        target.c1 = scale * lum;
        target.c2 = scale * (lum * (((1.0 - x) - y) / y));

        KROClampXyzToGamut(measure, &target);

        int32_t solver = kKroSolverNone;
        if (KROIsGrayNode(i)) {
            if (codes.c0 > kKroLowGrayMaxCode) {
                if (KROSolveHighGrayWith(measure, codes, &target, &lut->node[i])) {
                    solver = kKroSolverHighGray;
                }
            } else {
                KROSolveLowGray(measure, codes, &target, &lut->node[i]);
                solver = kKroSolverLowGray;
            }
        } else {
            KroTripleStruct drive = {0.0, 0.0, 0.0};
            KROSolveMatrix(&target, &primaries, &drive);
            if (KROSolveNodeWith(model, &target, &drive, &lut->node[i])) {
                solver = kKroSolverNode;
            }
        }
        // The solvers only ever store into their entries, never read them,
        // so filling an unaccepted entry afterwards is the same as having
        // generated over the identity table.
        const bool fill = solver == kKroSolverNone && params->identityFill != 0;
        if (fill) {
            lut->node[i] = codes;
        }
        if (solver == kKroSolverNone) {
            ++unsolved;
        }
        // A 12-bit table holds 12-bit codes: what a solver stored outside
        // 0..4095 is clamped. An entry no solver wrote keeps what it held.
        const bool clamped = solver != kKroSolverNone && KROClampEntry(&lut->node[i]);
        if (clamped) {
            ++clampedNodes;
        }
        if (result != nullptr) {
            result->node[i].target = KROTargetXyy(target);
            result->node[i].solver = solver;
            result->node[i].identityFilled = fill ? 1 : 0;
            result->node[i].clamped = clamped ? 1 : 0;
        }
    }

    if (result != nullptr) {
        result->whiteLevel = whiteLevel;
        result->whiteCodes = whiteCodes;
        result->scale = scale;
        result->gamma = gamma;
        result->primaries = primaries;
        result->unsolvedCount = unsolved;
        result->clampedCount = clampedNodes;
        result->node[0].target = golden->node[0];
        result->node[0].solver = kKroSolverBlack;
        result->node[0].identityFilled = 0;
        result->node[0].clamped = 0;
        result->node[kKroWhiteNode].target = KROTargetXyy(whiteTarget);
        result->node[kKroWhiteNode].solver = kKroSolverWhite;
        result->node[kKroWhiteNode].identityFilled = 0;
        result->node[kKroWhiteNode].clamped = 0;
    }
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// White level search
// ---------------------------------------------------------------------------

// Climbs from 100 below the entry level until a solved white code reaches
// 4095; returns 0, with `level` unchanged, when no step does so within the
// step bound.
int32_t KROFindWhiteLevelAt(const KroMeasureStruct* measure, const KroTripleStruct* gamma,
                            const KroMatrixStruct* matrix, const KroXyStruct* chromaticity,
                            double* level, KroCodeStruct* white) {
    KroPanelContextStruct panel;
    KROInitPanelContext(measure, gamma, &panel);
    const KroModelStruct model = {measure, gamma, &panel};
    KroTripleStruct solvedTarget;
    return KROFindWhiteLevelWith(model, matrix, *chromaticity, level, white, &solvedTarget) ? 1
                                                                                             : 0;
}

namespace {

bool KROFindWhiteLevelWith(const KroModelStruct& model, const KroMatrixStruct* matrix,
                           KroXyStruct white, double* level, KroCodeStruct* codes,
                           KroTripleStruct* solvedTarget) {
    const KroMeasureStruct* measure = model.measure;
    double lum = *level - kKroWhiteStartOffset;
    double levelStep = kKroWhiteStep;
    // A dim white (patch 63's Y below 100) is searched at the resolution a
    // white of 100 is: offset and step in proportion to the white, so that
    // the level found lies as close to the white, relative to it, as at
    // 100 (a fixed step of 0.1 is a tenth of a white of 1). Whites of 100
    // and above walk the levels of the fixed offset and step.
    if (*level < kKroWhiteStartOffset) {
        // The offset 100 times the white over 100: the climb starts at 0.
        lum = 0.0;
        levelStep = kKroWhiteStep * (*level / kKroWhiteStartOffset);
    }
    // Codes of a step whose solve accepts nothing before any earlier step has.
    KroCodeStruct solved = {0, 0, 0};

    for (int32_t step = 0; step < kKroWhiteMaxSteps; ++step) {
        // A dim white (patch 63's Y at most 100) starts the climb at or
        // below zero: a level that is not positive has no white to solve
        // (the node solve would meet a zero luminance and NaN codes), so it
        // is skipped, the levels walked staying those of any other set.
        if (!(lum > 0.0)) {
            lum = lum + levelStep;
            continue;
        }
        const double x = white.x;
        const double y = white.y;
        KroTripleStruct trial;
        trial.c0 = lum * (x / y);
        trial.c1 = lum;
        trial.c2 = lum * (((1.0 - x) - y) / y);

        KROClampXyzToGamut(measure, &trial);

        KroTripleStruct drive = {0.0, 0.0, 0.0};
        KROSolveMatrix(&trial, matrix, &drive);
        KROSolveNodeWith(model, &trial, &drive, &solved);

        *codes = solved;
        lum = lum + levelStep;

        if (codes->c0 == kKroCodeMax || codes->c1 == kKroCodeMax || codes->c2 == kKroCodeMax) {
            *level = lum;
            *solvedTarget = trial;
            return true;
        }
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Iterative node solver
// ---------------------------------------------------------------------------

int32_t KROSolveNode(const KroMeasureStruct* measure, const KroTripleStruct* target,
                     const KroTripleStruct* gamma, KroTripleStruct* drive, KroCodeStruct* out) {
    KroPanelContextStruct panel;
    KROInitPanelContext(measure, gamma, &panel);
    const KroModelStruct model = {measure, gamma, &panel};
    KROSolveNodeWith(model, target, drive, out);
    return 1;
}

void KROSolveNodeStraightforward(const KroMeasureStruct* measure, const KroTripleStruct* target,
                                 const KroTripleStruct* gamma, KroTripleStruct* drive,
                                 KroCodeStruct* out) {
    const KroModelStruct model = {measure, gamma, nullptr};
    KROSolveNodeWith(model, target, drive, out);
}

int32_t KROEvaluateCorrection(const KroMeasureStruct* measure, const KroTripleStruct* codes,
                              const KroTripleStruct* target, const KroTripleStruct* gamma,
                              KroCorrectionStruct* result) {
    KroPanelContextStruct panel;
    KROInitPanelContext(measure, gamma, &panel);
    const KroModelStruct model = {measure, gamma, &panel};
    KROEvaluateWith(model, nullptr, codes, target, result);
    return 1;
}

namespace {

// True when one of the evaluations was accepted (and `out` written).
bool KROSolveNodeWith(const KroModelStruct& model, const KroTripleStruct* target,
                      KroTripleStruct* drive, KroCodeStruct* out) {
    const KroTripleStruct* gamma = model.gamma;
    const double largest = KROMaxValue(drive->c0, KROMaxValue(drive->c1, drive->c2));
    if (largest > 1.0) {
        drive->c0 = drive->c0 / largest;
        drive->c1 = drive->c1 / largest;
        drive->c2 = drive->c2 / largest;
    }

    KroTripleStruct codes;
    codes.c0 = std::pow(drive->c0, 1.0 / gamma->c0) * 4095.0;
    codes.c1 = std::pow(drive->c1, 1.0 / gamma->c1) * 4095.0;
    codes.c2 = std::pow(drive->c2, 1.0 / gamma->c2) * 4095.0;

    KroWarpCacheStruct cache;
    KROInitWarpCache(&cache);
    double best = kKroInitialBest;
    bool accepted = false;
    for (int32_t k = 0; k < kKroSolveSteps; ++k) {
        KroCorrectionStruct correction;
        KROEvaluateWith(model, &cache, &codes, target, &correction);
        if (correction.error < best) {
            out->c0 = KRORoundHalfUp(codes.c0);
            out->c1 = KRORoundHalfUp(codes.c1);
            out->c2 = KRORoundHalfUp(codes.c2);
            best = correction.error;
            accepted = true;
        }
        codes.c0 = KROClampCode(codes.c0 + correction.delta.c0);
        codes.c1 = KROClampCode(codes.c1 + correction.delta.c1);
        codes.c2 = KROClampCode(codes.c2 + correction.delta.c2);
    }
    return accepted;
}

void KROEvaluateWith(const KroModelStruct& model, KroWarpCacheStruct* cache,
                     const KroTripleStruct* codes, const KroTripleStruct* target,
                     KroCorrectionStruct* result) {
    // Finite-difference steps, each pointing toward mid-range.
    double step[3];
    for (int32_t j = 0; j < 3; ++j) {
        const double v = KROTripleAt(*codes, j);
        step[j] = 0.0;
        if (v >= 2048.0) {
            step[j] = -128.0;
        } else if (v > 0.0) {
            step[j] = 128.0;
        } else if (v == 0.0) {
            step[j] = 64.0;
        }
    }
    const KroTripleStruct moved = {codes->c0 + step[0], codes->c1 + step[1], codes->c2 + step[2]};

    // The base prediction, then one per channel with that channel moved.
    KroTripleStruct xyz;
    KroTripleStruct movedXyz[3];
    if (model.panel != nullptr) {
        KROPredictXyzProbes(model.panel, cache, codes, &moved, &xyz, movedXyz);
    } else {
        KROPredictXyz(model.measure, codes, model.gamma, &xyz);
        for (int32_t j = 0; j < 3; ++j) {
            KroTripleStruct probeCodes = *codes;
            KROSetTripleAt(&probeCodes, j, KROTripleAt(moved, j));
            KROPredictXyz(model.measure, &probeCodes, model.gamma, &movedXyz[j]);
        }
    }
    KroTripleStruct base;
    KROXyzToXyy(&base, xyz.c0, xyz.c1, xyz.c2);

    KroMatrixStruct jacobian;
    for (int32_t j = 0; j < 3; ++j) {
        KroTripleStruct probe;
        KROXyzToXyy(&probe, movedXyz[j].c0, movedXyz[j].c1, movedXyz[j].c2);
        jacobian.m[0][j] = (probe.c0 - base.c0) / step[j];
        jacobian.m[1][j] = (probe.c1 - base.c1) / step[j];
        jacobian.m[2][j] = (probe.c2 - base.c2) / step[j];
    }

    const double sum = (target->c0 + target->c1) + target->c2;
    const double tx = target->c0 / sum;
    const double ty = target->c1 / sum;

    KroTripleStruct diff;
    diff.c0 = tx - base.c0;
    diff.c1 = ty - base.c1;
    diff.c2 = target->c1 - base.c2;

    KROSolveMatrix(&diff, &jacobian, &result->delta);

    const double relLum = diff.c2 / target->c1;
    result->error = std::sqrt(relLum * relLum + (diff.c0 * diff.c0 + diff.c1 * diff.c1));
}

}  // namespace

// ---------------------------------------------------------------------------
// Low-gray solver
// ---------------------------------------------------------------------------

int32_t KROSolveLowGray(const KroMeasureStruct* measure, KroCodeStruct codes,
                        const KroTripleStruct* target, KroCodeStruct* out) {
    // The measured group of the first code: the step groups for codes up
    // to 1274 (patches 64 and 68 for the codes 256 and 512), further groups
    // two patches apart beyond; and the code step of its members.
    constexpr int32_t kGroupCodeUnit = 255;
    constexpr int32_t kNearGroupLimit = 1274;
    constexpr int32_t kNearGroupBase = kKroPatchStepGroup256 - 4;
    constexpr int32_t kFarGroupBase = kKroPatchStepGroup512;
    const int32_t first = codes.c0;
    const int32_t d = first / kGroupCodeUnit;
    int32_t n = (first <= kNearGroupLimit) ? kNearGroupBase + 4 * d : kFarGroupBase + 2 * d;
    // A first code far outside the table takes the outermost group, so no
    // patch outside the set is read.
    if (n < 0) {
        n = 0;
    } else if (n > kKroPatchCount - 4) {
        n = kKroPatchCount - 4;
    }
    constexpr int32_t kSmallStepLimit = 765;    // 3 * 255
    constexpr int32_t kMiddleStepLimit = 2295;  // 9 * 255
    double t = 128.0;
    if (first < kSmallStepLimit) {
        t = static_cast<double>(kKroStepGroupStep);
    } else if (first < kMiddleStepLimit) {
        t = 64.0;
    }

    const KroTripleStruct& p0 = measure->patch[n];
    KroMatrixStruct m;
    for (int32_t j = 0; j < 3; ++j) {
        const KroTripleStruct& pj = measure->patch[n + 1 + j];
        m.m[0][j] = (pj.c0 - p0.c0) / t;
        m.m[1][j] = (pj.c1 - p0.c1) / t;
        m.m[2][j] = (pj.c2 - p0.c2) / t;
    }

    const double s = (target->c0 + target->c1) + target->c2;
    const double tx = target->c0 / s;
    const double ty = target->c1 / s;

    KroTripleStruct rhs;
    rhs.c0 = p0.c0 - tx;
    rhs.c1 = p0.c1 - ty;
    rhs.c2 = p0.c2 - target->c1;

    KroTripleStruct v = {0.0, 0.0, 0.0};
    KROSolveMatrix(&rhs, &m, &v);

    for (int32_t j = 0; j < 3; ++j) {
        const double corrected =
            std::floor((KROTripleAt(v, j) + static_cast<double>(KROCodeAt(codes, j))) + 0.5);
        KROSetCodeAt(out, j, KROTruncateToInt(KROMinValue(corrected, 4095.0)));
    }
    return 1;
}

int32_t KROSolveGray(const KroMeasureStruct* measure, KroCodeStruct codes,
                     const KroTripleStruct* target, KroCodeStruct* out) {
    if (codes.c0 > kKroLowGrayMaxCode) {
        KROSolveHighGray(measure, codes, target, out);
    } else {
        KROSolveLowGray(measure, codes, target, out);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// High-gray solver
// ---------------------------------------------------------------------------

int32_t KROSolveHighGray(const KroMeasureStruct* measure, KroCodeStruct codes,
                         const KroTripleStruct* target, KroCodeStruct* out) {
    KROSolveHighGrayWith(measure, codes, target, out);
    return 1;
}

namespace {

// True when one of the steps was accepted (and `out` written).
bool KROSolveHighGrayWith(const KroMeasureStruct* measure, KroCodeStruct codes,
                          const KroTripleStruct* target, KroCodeStruct* out) {
    KroTripleStruct goal;
    KROXyzToXyy(&goal, target->c0, target->c1, target->c2);

    KroCodeStruct current = codes;
    double best = kKroInitialBest;
    bool accepted = false;
    for (int32_t k = 0; k < kKroSolveSteps; ++k) {
        KroTripleStruct delta = {0.0, 0.0, 0.0};
        double error = 0.0;
        KROGrayJacobian(measure, current, &delta, &error, goal.c0, goal.c1, goal.c2);

        KroCodeStruct next;
        for (int32_t j = 0; j < 3; ++j) {
            KROSetCodeAt(&next, j,
                         KROTruncateToInt((KROTripleAt(delta, j) +
                                           static_cast<double>(KROCodeAt(current, j))) +
                                          0.5));
        }
        // Accepted on the error of the evaluated codes, stored one step on.
        if (best > error) {
            for (int32_t j = 0; j < 3; ++j) {
                KROSetCodeAt(out, j,
                             KROTruncateToInt(KROClampCode(static_cast<double>(KROCodeAt(next, j)))));
            }
            best = error;
            accepted = true;
        }
        current = next;
    }
    return accepted;
}

}  // namespace

int32_t KROGrayJacobian(const KroMeasureStruct* measure, KroCodeStruct codes,
                        KroTripleStruct* delta, double* error, double targetX, double targetY,
                        double targetLum) {
    KroTripleStruct base;
    KROGrayModelXyy(measure, codes, &base);

    // Probe step: the step groups' 32 in the lowest band (third code up to
    // the first corner set's level), the corner sets' 128 above it.
    const int32_t f = (codes.c2 >= -127 && codes.c2 <= kKroCornerSetLevel0) ? kKroStepGroupStep
                                                                            : kKroCornerSetOffset;
    const double step = static_cast<double>(f);

    KroMatrixStruct jacobian;
    for (int32_t j = 0; j < 3; ++j) {
        KroCodeStruct moved = codes;
        KROSetCodeAt(&moved, j, KROSaturate(static_cast<int64_t>(KROCodeAt(codes, j)) + f));
        KroTripleStruct probe;
        KROGrayModelXyy(measure, moved, &probe);
        jacobian.m[0][j] = (probe.c0 - base.c0) / step;
        jacobian.m[1][j] = (probe.c1 - base.c1) / step;
        jacobian.m[2][j] = (probe.c2 - base.c2) / step;
    }

    KroTripleStruct diff;
    diff.c0 = targetX - base.c0;
    diff.c1 = targetY - base.c1;
    diff.c2 = targetLum - base.c2;

    KROSolveMatrix(&diff, &jacobian, delta);

    const double relLum = diff.c2 / targetLum;
    *error = std::sqrt(relLum * relLum + (diff.c0 * diff.c0 + diff.c1 * diff.c1));
    return 1;
}

// ---------------------------------------------------------------------------
// Near-gray model
// ---------------------------------------------------------------------------

int32_t KROGrayGroupCodes(int32_t grayLevel, int32_t offset, KroCodeStruct* corners) {
    const int32_t below = KROSaturate(static_cast<int64_t>(grayLevel) - offset);
    const int32_t above = KROSaturate(static_cast<int64_t>(grayLevel) + offset);
    corners[0] = {grayLevel, below, above};
    corners[1] = {above, grayLevel, below};
    corners[2] = {grayLevel, above, below};
    corners[3] = {below, grayLevel, above};
    return 1;
}

// Integer differences and products are formed exactly in doubles: equal to
// 32-bit integer arithmetic wherever that does not overflow, and defined for
// codes far outside the table as well.
int32_t KROProjectCodeToPlane(const KroCodeStruct* corners, KroCodeStruct point, KroCodeStruct* out) {
    const KroCodeStruct& t0 = corners[0];
    const KroCodeStruct& t1 = corners[1];
    const KroCodeStruct& t2 = corners[2];
    const double u0 = KROCodeDiff(t1.c0, t0.c0);
    const double u1 = KROCodeDiff(t1.c1, t0.c1);
    const double u2 = KROCodeDiff(t1.c2, t0.c2);
    const double v0 = KROCodeDiff(t2.c0, t0.c0);
    const double v1 = KROCodeDiff(t2.c1, t0.c1);
    const double v2 = KROCodeDiff(t2.c2, t0.c2);

    KroTripleStruct n;
    n.c0 = u1 * v2 - (u2 * v1);
    n.c1 = u2 * v0 - (u0 * v2);
    n.c2 = u0 * v1 - (v0 * u1);

    const double nn = n.c2 * n.c2 + (n.c0 * n.c0 + n.c1 * n.c1);
    const double planeDot = n.c2 * static_cast<double>(t0.c2) +
                            (n.c0 * static_cast<double>(t0.c0) + n.c1 * static_cast<double>(t0.c1));
    const double pointDot = n.c2 * static_cast<double>(point.c2) +
                            (n.c0 * static_cast<double>(point.c0) +
                             n.c1 * static_cast<double>(point.c1));
    const double dist = planeDot - pointDot;

    for (int32_t j = 0; j < 3; ++j) {
        const double shifted =
            ((KROTripleAt(n, j) * dist) / nn + static_cast<double>(KROCodeAt(point, j))) + 0.5;
        KROSetCodeAt(out, j, KROTruncateToInt(shifted));
    }
    return 1;
}

int32_t KROCodeLineFraction(KroCodeStruct from, KroCodeStruct to, KroCodeStruct point,
                            double* fraction) {
    const double d0 = KROCodeDiff(to.c0, from.c0);
    const double d1 = KROCodeDiff(to.c1, from.c1);
    const double d2 = KROCodeDiff(to.c2, from.c2);
    const double num = (KROCodeDiff(from.c0, point.c0) * d0 + KROCodeDiff(from.c2, point.c2) * d2) +
                       KROCodeDiff(from.c1, point.c1) * d1;
    const double den = d2 * d2 + (d0 * d0 + d1 * d1);
    *fraction = -num / den;
    return 1;
}

int32_t KROGrayModelXyy(const KroMeasureStruct* measure, KroCodeStruct codes, KroTripleStruct* xyy) {
    // Band from the third code alone; codes beyond the outermost bands are
    // extrapolated from them.
    // Band e (0 to 7) lies between the corner sets of levels 3968 - 512 e
    // and 512 below; its measured sets are patches n to n + 3 (lower) and
    // n + 4 to n + 7 (upper). The lowest band's lower set is the step group
    // of code 512, taken as a set around level 128 with offset 32.
    constexpr int32_t kTopLevel = kKroCornerSetLevel0 + 7 * kKroCornerSetLevelStep;  // 3968
    constexpr int32_t kLowestBand = 7;
    constexpr int32_t kLowestBandLevel = 128;
    constexpr int32_t kTopBandPatch = kKroPatchCount - 8;  // 96: sets 3456 and 3968
    int64_t band = (kTopLevel - static_cast<int64_t>(codes.c2)) / kKroCornerSetLevelStep;
    if (band < 0) {
        band = 0;
    } else if (band > kLowestBand) {
        band = kLowestBand;
    }
    const int32_t e = static_cast<int32_t>(band);
    const int32_t upperLevel = kTopLevel - kKroCornerSetLevelStep * e;
    const int32_t lowerLevel =
        (e == kLowestBand) ? kLowestBandLevel : upperLevel - kKroCornerSetLevelStep;
    const int32_t lowerOffset = (e == kLowestBand) ? kKroStepGroupStep : kKroCornerSetOffset;
    const int32_t n = kTopBandPatch - 4 * e;

    KroCodeStruct lower[4];
    KroCodeStruct upper[4];
    KROGrayGroupCodes(lowerLevel, lowerOffset, lower);
    KROGrayGroupCodes(upperLevel, kKroCornerSetOffset, upper);

    KroCodeStruct p;
    KroCodeStruct s;
    KROProjectCodeToPlane(lower, codes, &p);
    KROProjectCodeToPlane(upper, codes, &s);

    double lambda1 = 0.0;
    double lambda2 = 0.0;
    double lambda3 = 0.0;
    double lambda4 = 0.0;
    KROCodeLineFraction(lower[0], lower[1], p, &lambda1);
    KROCodeLineFraction(lower[0], lower[3], p, &lambda2);
    KROCodeLineFraction(upper[0], upper[1], s, &lambda3);
    KROCodeLineFraction(p, s, codes, &lambda4);

    const KroTripleStruct* patch = measure->patch;
    KroTripleStruct v1;
    KroTripleStruct v2;
    KroTripleStruct v3;
    KroTripleStruct v4;
    KroTripleStruct v5;
    KroTripleStruct v6;
    KROBlend(patch[n], patch[n + 1], lambda1, &v1);
    KROBlend(patch[n + 3], patch[n + 2], lambda1, &v2);
    KROBlend(v1, v2, lambda2, &v3);
    KROBlend(patch[n + 4], patch[n + 5], lambda3, &v4);
    KROBlend(patch[n + 7], patch[n + 6], lambda3, &v5);
    // The upper set is blended at lambda2, the fraction taken in the lower
    // plane with the lower set's offset.
    KROBlend(v4, v5, lambda2, &v6);
    KROBlend(v3, v6, lambda4, xyy);
    return 1;
}
