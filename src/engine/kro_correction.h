// Correction generation: for src/engine/, src/io/, the tools, tests, benchmarks and fuzz targets.
//
// The generator with its node loop, the white level search, the iterative
// node solver on the forward model, the low- and high-gray solvers and the
// near-gray model they share. Nothing here reads or keeps shared state:
// every function works on its arguments alone, so generations may run at
// once on different records. (The module-wide target white and the
// functions that read it stand beside the file-driven entry, in
// io/kro_filerw.h.) Nothing here allocates or reports anything; bad data
// give NaN or infinite intermediate values, and a solver that accepts no
// candidate leaves its output entry as it was.
#ifndef KRO_ENGINE_KRO_CORRECTION_H
#define KRO_ENGINE_KRO_CORRECTION_H

#include <cstdint>

#include "engine/kro_layout.h"
#include "engine/kro_types.h"

// ---------------------------------------------------------------------------
// The generation core
// ---------------------------------------------------------------------------

// What one generation is asked to do.
struct KroGenerationParamStruct {
    double targetWhiteX;  // chromaticity at which the white node is solved
    double targetWhiteY;
    // 1: every node that no solver accepts takes its own input codes
    // (KRONodeCodes); 0: such an entry keeps what the caller's table held.
    int32_t identityFill;
};

// Which solver gave a node its codes. kKroSolverNone is the one marker of a
// node that no solver accepted.
constexpr int32_t kKroSolverNone = 0;
constexpr int32_t kKroSolverBlack = 1;      // node 0, fixed at (0, 0, 0)
constexpr int32_t kKroSolverWhite = 2;      // node 4912, the white level search
constexpr int32_t kKroSolverLowGray = 3;    // gray codes 256 and 512
constexpr int32_t kKroSolverHighGray = 4;   // gray codes 768 to 3840
constexpr int32_t kKroSolverNode = 5;       // every other node: the iterative node solver

struct KroNodeResultStruct {
    // The xyY the node was solved for, after the gamut clamp (the white
    // node: the trial white of the step that reached 4095; the black node:
    // the golden entry as given).
    KroTripleStruct target;
    int32_t solver;          // kKroSolver*: the solver that accepted the node
    int32_t identityFilled;  // 1 when no solver accepted it and the identity fill took it
    int32_t clamped;         // 1 when a solved code lay outside 0..4095 and was clamped
};

// What a generation found, filled by KROGenerateCorrection when it succeeds.
struct KroGenerationResultStruct {
    double whiteLevel;          // the level the white level search found
    KroCodeStruct whiteCodes;   // its codes, table entry 4912
    double scale;               // white level / golden white Y
    KroTripleStruct gamma;      // per-channel gamma of the measurement set
    KroMatrixStruct primaries;  // columns: XYZ of patches 48, 12, 3
    int32_t unsolvedCount;      // nodes no solver accepted
    int32_t clampedCount;       // nodes whose solved codes were clamped into 0..4095
    KroNodeResultStruct node[kKroNodeCount];
};

// One generation with explicit parameters. `golden`, `measure`, `params`
// and `lut` must not be null; `result` may be. The set-up (gamma, primaries
// matrix, the white level search from patch 63's Y at the target white)
// comes first, every golden luminance is scaled by white level / golden
// white's Y, and each node's golden xyY, as XYZ and gamut-clamped, goes to
// its solver. On success (1) the table holds: entry 0 (0, 0, 0); entry 4912
// the white search's codes (one of them 4095); entries 1..4911 the solvers'
// codes, clamped into 0..4095 (the low-gray solver has no lower bound), or,
// where no solver accepted the node, the node's own codes (identityFill 1)
// or what the caller's entry held (identityFill 0); and, when `result` is
// not null, the record is filled. Golden entry 0 and the x, y of golden
// entry 4912 are not read, and the generation does not validate the sets
// (io/kro_validate.h does). 0, with the table and the record untouched,
// when an argument other than `result` is null, the target white is
// exactly (0, 0), golden white's Y is not a positive finite number, or the
// white level search finds no white within its step bound.
int32_t KROGenerateCorrection(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                              const KroGenerationParamStruct* params, KroLutStruct* lut,
                              KroGenerationResultStruct* result);

// The defaults of the white node; nothing in the library reads them.
struct KroWhiteDefaultStruct {
    int32_t i0;
    int32_t i1;
    double x;
    double y;
};
// Writes (0, 1, 0.299, 0.315) into the four fields. Always 1.
int32_t KROInitWhiteDefault(KroWhiteDefaultStruct* whiteDefault);

// Every entry of the table set to its node's own input codes (KRONodeCodes):
// the identity table.
void KROFillIdentityTable(KroLutStruct* lut);

// The primaries matrix of a measurement set into *primaries, as the
// generator builds it: column c the XYZ (KROXyyToXyz) of channel c's primary,
// patches 48, 12, 3; rows X, Y, Z.
void KROBuildPrimariesMatrix(const KroMeasureStruct* measure, KroMatrixStruct* primaries);

// ---------------------------------------------------------------------------
// The solvers
// ---------------------------------------------------------------------------

// One Newton evaluation: the code correction and the colour error.
struct KroCorrectionStruct {
    KroTripleStruct delta;
    double error;
};

// The white level search at the chromaticity *chromaticity: from
// L = *level - 100 upward in steps of 0.1 (added, not multiplied), each step
// solving the trial white (L (x / y), L, L (((1 - x) - y) / y)), gamut-clamped,
// with KROSolveNode (drive from `matrix`) and copying its codes into
// *white, until a code of *white is 4095. 1 with *level the level 0.1 above
// the last trial and *white that trial's codes. The first step runs
// whatever *white held. A dim white (*level below 100) climbs from 0 in
// steps of 0.1 *level / 100 instead, its level found to the same part of
// the white as a white of 100 is. 0 when no step reaches 4095 within 20000 steps (a
// NaN set, say): *level unchanged, *white the last step's codes ((0, 0, 0)
// when no solve accepted anything). There is no guard against a zero y or a
// start level of 0 or below.
int32_t KROFindWhiteLevelAt(const KroMeasureStruct* measure, const KroTripleStruct* gamma,
                            const KroMatrixStruct* matrix, const KroXyStruct* chromaticity,
                            double* level, KroCodeStruct* white);

// The iterative node solver: the codes at which the panel shows the XYZ
// *target. The drive is first rescaled in place by its largest component
// when that exceeds 1; the start codes are pow(drive[j], 1 / gamma[j]) *
// 4095 (not clamped); then 19 evaluations (KROEvaluateCorrection), each
// next triple the codes plus the correction, clamped by KROClampCode (a NaN
// correction gives 4095). *out is written, KRORoundHalfUp of the evaluated
// codes (not the corrected ones), each time an error falls strictly below
// the best so far, which starts at 50; so an entry whose errors are all 50
// or more, or NaN (a target with Y = 0), is never written. All 19
// evaluations run. Always 1.
int32_t KROSolveNode(const KroMeasureStruct* measure, const KroTripleStruct* target,
                     const KroTripleStruct* gamma, KroTripleStruct* drive, KroCodeStruct* out);

// One evaluation of *codes against the XYZ *target into *result (written in
// full): the base prediction and one per channel with that channel moved by
// its step (-128 from 2048 up, +128 above 0, +64 at 0, 0 below 0 or for
// NaN), all as xyY (bx, by, bY for the base); the finite-difference
// Jacobian (a zero step makes its column NaN); d = (tx - bx, ty - by,
// Y - bY) with tx, ty the target's chromaticity (no test for a zero sum)
// and Y its luminance; delta the KROSolveMatrix solution of
// Jacobian delta = d ((0, 0, 0) when degenerate); error
// sqrt((dY / Y)^2 + (dx^2 + dy^2)). Always 1.
int32_t KROEvaluateCorrection(const KroMeasureStruct* measure, const KroTripleStruct* codes,
                              const KroTripleStruct* target, const KroTripleStruct* gamma,
                              KroCorrectionStruct* result);

// The low-gray solver: one Newton step from a measured step group. From the
// first code c0 alone: d = c0 / 255 (truncated), the group's first patch
// n = 60 + 4 d for c0 <= 1274 and 68 + 2 d above (held within the set's
// patches 0..100 for codes far outside the table), and the step t = 32 below
// 765, 64 below 2295, else 128; the codes 256 and 512 read patches 64..67
// and 68..71 with step 32. Column j of the matrix is (patch n + 1 + j -
// patch n) / t in xyY; the right-hand side is patch n's xyY minus the
// target's (x, y of the XYZ *target without a zero-sum test, and its Y).
// Every channel of *out is written: min(floor((v[j] + codes[j]) + 0.5),
// 4095), with v the KROSolveMatrix solution. There is no lower bound: a
// correction below 0 stores a negative code (the generator clamps it). A
// degenerate group (four equal patches) gives v = 0, so the codes
// themselves (capped at 4095); a NaN correction gives 0. Always 1.
int32_t KROSolveLowGray(const KroMeasureStruct* measure, KroCodeStruct codes,
                        const KroTripleStruct* target, KroCodeStruct* out);
// The two gray solvers' dispatch: KROSolveHighGray when codes.c0 > 512,
// else KROSolveLowGray, with the same arguments (only c0 is tested). Always
// 1 (the callee's result is not used).
int32_t KROSolveGray(const KroMeasureStruct* measure, KroCodeStruct codes,
                     const KroTripleStruct* target, KroCodeStruct* out);
// The high-gray solver: 19 Newton steps on the near-gray model from
// code(0) = codes, each by KROGrayJacobian at code(k) against the target's
// xyY (KROXyzToXyy: (0, 0, 0) for a zero sum); code(k + 1) = KROTruncateToInt
// ((delta + code(k)) + 0.5), not clamped (saturating at the int32 limits).
// When code(k)'s error is strictly below the best so far (starting at 50),
// *out = code(k + 1) clamped into 0..4095: the stored codes are one step on
// from the evaluated ones. An entry whose errors are all 50 or more, or
// NaN (a target with Y = 0), is never written. All 19 steps run. Always 1.
int32_t KROSolveHighGray(const KroMeasureStruct* measure, KroCodeStruct codes,
                         const KroTripleStruct* target, KroCodeStruct* out);
// One evaluation of the near-gray model at `codes` against the target
// (targetX, targetY, targetLum): the base xyY and one per channel with that
// channel raised by f (32 when -127 <= codes.c2 <= 384, else 128; the raised
// code saturates at INT32_MAX), the Jacobian from their differences over f,
// d = target - base, *delta the KROSolveMatrix solution ((0, 0, 0) when
// degenerate) and *error sqrt((dY / targetLum)^2 + (dx^2 + dy^2)). Always 1.
int32_t KROGrayJacobian(const KroMeasureStruct* measure, KroCodeStruct codes,
                        KroTripleStruct* delta, double* error, double targetX, double targetY,
                        double targetLum);
// The near-gray model: the xyY of `codes` into *xyy, from the corner sets
// of patches 68..103. The band e = (3968 - c2) / 512 (truncated) picks an
// upper set at level 3968 - 512 e (offset 128) and a lower one 512 below
// (offset 128), or, in band 7 (c2 from -127 to 384), patches 68..71 as a set
// at level 128 with offset 32; the codes are projected onto both planes
// (KROProjectCodeToPlane), blended bilinearly within each set and linearly
// between them (KROCodeLineFraction, KROXyzLerp). The upper set is blended
// at the lower set's fraction along its second edge, in every band.
// Fractions are not limited to 0..1 (it extrapolates); a c2 outside
// -127..4479 takes the nearest band (0 or 7). Patches 64..67 are never
// read. Always 1.
int32_t KROGrayModelXyy(const KroMeasureStruct* measure, KroCodeStruct codes, KroTripleStruct* xyy);
// The four corners of the corner set at gray level `grayLevel`, offset
// `offset` (l, m) into corners[0..3]: (l, l - m, l + m), (l + m, l, l - m),
// (l, l + m, l - m), (l - m, l, l + m); the sums saturate at the int32
// limits. Always 1.
int32_t KROGrayGroupCodes(int32_t grayLevel, int32_t offset, KroCodeStruct* corners);
// The orthogonal projection of `point` onto the plane through corners[0..2]
// (only these three are read), each channel rounded as KROTruncateToInt of
// the shifted value plus 0.5, into *out. The differences and products are
// formed exactly in doubles (equal to 32-bit integer arithmetic where that
// does not overflow). Three corners on one line make the normal zero and
// give (0, 0, 0). Always 1.
int32_t KROProjectCodeToPlane(const KroCodeStruct* corners, KroCodeStruct point, KroCodeStruct* out);
// The position of `point`'s orthogonal projection on the line from `from`
// (0) to `to` (1) into *fraction, not limited to 0..1; the integer
// differences are formed exactly. `from` equal to `to` gives NaN. Always 1.
int32_t KROCodeLineFraction(KroCodeStruct from, KroCodeStruct to, KroCodeStruct point,
                            double* fraction);

// ---------------------------------------------------------------------------
// Reference forms, for the tests and the benchmarks
// ---------------------------------------------------------------------------

// The straightforward forms of the generation and the node solve: every
// prediction made by KROPredictXyz from the measurement set, as the model is
// written. Their results (tables, result records, written entries) equal
// KROGenerateCorrection's and KROSolveNode's bit for bit, and so do their
// failures.
int32_t KROGenerateCorrectionStraightforward(const KroGoldenStruct* golden,
                                             const KroMeasureStruct* measure,
                                             const KroGenerationParamStruct* params,
                                             KroLutStruct* lut, KroGenerationResultStruct* result);
void KROSolveNodeStraightforward(const KroMeasureStruct* measure, const KroTripleStruct* target,
                                 const KroTripleStruct* gamma, KroTripleStruct* drive,
                                 KroCodeStruct* out);

#endif  // KRO_ENGINE_KRO_CORRECTION_H
