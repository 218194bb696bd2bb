// Correction generation: for src/engine/, src/io/, the tools, tests and benchmarks.
//
// The generator with its node loop, the white level search, the iterative
// node solver on the forward model, the low- and high-gray solvers and the
// near-gray model they share.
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

// One generation with explicit parameters; reads no shared state, so
// generations may run at once on different records. Fills the table and,
// when `result` is not null, the result record. Every code the generation
// stores is a 12-bit code: a solver result outside 0..4095 (the low-gray
// solver has no lower bound) is clamped into that range, and the record
// says which nodes were. Returns 1; 0 with the table and the record
// untouched when an argument is null, the target white is (0, 0), golden
// white's Y is not a positive finite number, or the white level search
// finds no white.
int32_t KROGenerateCorrection(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                              const KroGenerationParamStruct* params, KroLutStruct* lut,
                              KroGenerationResultStruct* result);

// The generator as the file-driven entry calls it: KROGenerateCorrection
// with targetWhite, no identity fill and no result record.
int32_t KROGenerateCorrectionLut(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                                 KroLutStruct* lut);

// Target white chromaticity (x, y) of KROGenerateCorrectionLut and
// KROFindWhiteLevel: (0, 0) at load.
extern KroXyStruct targetWhite;
int32_t KROSetTargetWhite(double x, double y);

// Defaults of the white node; nothing in the library reads it.
struct KroWhiteDefaultStruct {
    int32_t i0;
    int32_t i1;
    double x;
    double y;
};
int32_t KROInitWhiteDefault(KroWhiteDefaultStruct* whiteDefault);

// Each node's own input codes: the identity table.
int32_t KROFillIdentityTable(KroLutStruct* lut);

// The primaries matrix of a measurement set: column c the XYZ of channel c's
// primary (patches 48, 12, 3), as the generator builds it.
int32_t KROBuildPrimariesMatrix(const KroMeasureStruct* measure, KroMatrixStruct* primaries);

// ---------------------------------------------------------------------------
// The solvers
// ---------------------------------------------------------------------------

// One Newton evaluation: the code correction and the colour error.
struct KroCorrectionStruct {
    KroTripleStruct delta;
    double error;
};

int32_t KROFindWhiteLevel(const KroMeasureStruct* measure, const KroTripleStruct* gamma,
                          const KroMatrixStruct* matrix, double* level, KroCodeStruct* white);
int32_t KROSolveNode(const KroMeasureStruct* measure, const KroTripleStruct* target,
                     const KroTripleStruct* gamma, KroTripleStruct* drive, KroCodeStruct* out);
int32_t KROEvaluateCorrection(const KroMeasureStruct* measure, const KroTripleStruct* codes,
                              const KroTripleStruct* target, const KroTripleStruct* gamma,
                              KroCorrectionStruct* result);
int32_t KROSolveLowGray(const KroMeasureStruct* measure, KroCodeStruct codes,
                        const KroTripleStruct* target, KroCodeStruct* out);
int32_t KROSolveGray(const KroMeasureStruct* measure, KroCodeStruct codes,
                     const KroTripleStruct* target, KroCodeStruct* out);
int32_t KROSolveHighGray(const KroMeasureStruct* measure, KroCodeStruct codes,
                         const KroTripleStruct* target, KroCodeStruct* out);
int32_t KROGrayJacobian(const KroMeasureStruct* measure, KroCodeStruct codes,
                        KroTripleStruct* delta, double* error, double targetX, double targetY,
                        double targetLum);
int32_t KROGrayModelXyy(const KroMeasureStruct* measure, KroCodeStruct codes, KroTripleStruct* xyy);
int32_t KROGrayGroupCodes(int32_t grayLevel, int32_t offset, KroCodeStruct* corners);
int32_t KROProjectCodeToPlane(const KroCodeStruct* corners, KroCodeStruct point, KroCodeStruct* out);
int32_t KROCodeLineFraction(KroCodeStruct from, KroCodeStruct to, KroCodeStruct point,
                            double* fraction);

// ---------------------------------------------------------------------------
// Reference forms, for the tests and the benchmarks
// ---------------------------------------------------------------------------

// The straightforward forms of the generation and the node solve: every
// prediction made by KROPredictXyz from the measurement set, as the model is
// written. Their results equal the fast forms' bit for bit.
int32_t KROGenerateCorrectionLutStraightforward(const KroGoldenStruct* golden,
                                                const KroMeasureStruct* measure,
                                                KroLutStruct* lut);
int32_t KROSolveNodeStraightforward(const KroMeasureStruct* measure, const KroTripleStruct* target,
                                    const KroTripleStruct* gamma, KroTripleStruct* drive,
                                    KroCodeStruct* out);

#endif  // KRO_ENGINE_KRO_CORRECTION_H
