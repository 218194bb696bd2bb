// Internal header of libkro_sw: for the library's own sources, its tests,
// benchmarks and the kro tool only. Nothing declared here is exported from
// libkro_sw.so (the shared library hides every symbol but the two exported
// operations of kro_sw.h).
//
// It holds the records shared by the engine, the named constants of the
// table and the measurement set, the conversion helpers through which every
// double becomes an integer, and the declarations of every module's
// functions, one section per module.
#ifndef KRO_INTERNAL_H
#define KRO_INTERNAL_H

#include <cmath>
#include <cstdint>

#include "kro_sw.h"

// ---------------------------------------------------------------------------
// Table and measurement-set constants
// ---------------------------------------------------------------------------

constexpr int32_t kKroAxisNodes = 17;       // nodes per table axis
constexpr int32_t kKroNodeCount = 4913;     // 17 * 17 * 17
constexpr int32_t kKroStrideA = 289;        // node stride of axis a (channel 0)
constexpr int32_t kKroStrideB = 17;         // node stride of axis b (channel 1)
constexpr int32_t kKroGrayStride = 307;     // node stride along the gray axis
constexpr int32_t kKroWhiteNode = 4912;     // node (16, 16, 16)
constexpr int32_t kKroCodeMax = 4095;       // largest 12-bit code

constexpr int32_t kKroPatchCount = 104;     // patches of a measurement set
constexpr int32_t kKroGridStep = 1365;      // code step between grid levels
constexpr int32_t kKroPatchBlack = 0;       // grid (0, 0, 0)
constexpr int32_t kKroPatchWhite = 63;      // grid (3, 3, 3)
constexpr int32_t kKroPatchPrimary0 = 48;   // grid (3, 0, 0): channel 0 alone
constexpr int32_t kKroPatchPrimary1 = 12;   // grid (0, 3, 0): channel 1 alone
constexpr int32_t kKroPatchPrimary2 = 3;    // grid (0, 0, 3): channel 2 alone
constexpr int32_t kKroPatchStepGroup256 = 64;  // step group of gray code 256
constexpr int32_t kKroPatchStepGroup512 = 68;  // step group of gray code 512
constexpr int32_t kKroPatchCornerSets = 72;    // first corner set (level 384)

// Grid patch of levels (l0, l1, l2), each 0..3; channel 0 varies slowest.
constexpr int32_t KROGridPatchIndex(int32_t l0, int32_t l1, int32_t l2) {
    return 16 * l0 + 4 * l1 + l2;
}

// Node index of axis indices (a, b, c), each 0..16.
constexpr int32_t KRONodeIndex(int32_t a, int32_t b, int32_t c) {
    return kKroStrideA * a + kKroStrideB * b + c;
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// Three signed 32-bit channel codes: one table entry, or a code triple.
struct KroCodeStruct {
    int32_t c0;
    int32_t c1;
    int32_t c2;
};

// Three doubles: xyY (x, y, Y), XYZ, a linear drive, a gamma triple,
// code values or code corrections, one value per channel.
struct KroTripleStruct {
    double c0;
    double c1;
    double c2;
};

// 3x3 matrix, row-major: m[r][c] is row r (the equation of component r),
// column c (multiplying unknown c).
struct KroMatrixStruct {
    double m[3][3];
};

// The 104-patch measurement set, xyY per patch, in patch order.
struct KroMeasureStruct {
    KroTripleStruct patch[kKroPatchCount];
};

// The golden set: 4913 xyY targets in node order.
struct KroGoldenStruct {
    KroTripleStruct node[kKroNodeCount];
};

// The generator's output table: 4913 entries in node order.
struct KroLutStruct {
    KroCodeStruct node[kKroNodeCount];
};

// A chromaticity point.
struct KroXyStruct {
    double x;
    double y;
};

// Triangle corners A, B, C of the step-wise gamut clamp.
struct KroTriangleStruct {
    double ax, ay;
    double bx, by;
    double cx, cy;
};

// Differences of a point P against the triangle: P - A, P - B, P - C,
// and the edges B - A, C - A.
struct KroTriangleDiffStruct {
    double pax, pay;
    double pbx, pby;
    double pcx, pcy;
    double abx, aby;
    double acx, acy;
};

// Corner weights of a point: tc of corner C, then sb of corner B.
struct KroWeightPairStruct {
    double tc;
    double sb;
};

// One Newton evaluation: the code correction and the colour error.
struct KroCorrectionStruct {
    KroTripleStruct delta;
    double error;
};

// Defaults of the white node; nothing in the library reads it.
struct KroWhiteDefaultStruct {
    int32_t i0;
    int32_t i1;
    double x;
    double y;
};

// ---------------------------------------------------------------------------
// Conversion helpers: the only ways a double becomes an integer.
// ---------------------------------------------------------------------------

// Truncation toward zero, saturating at the signed 32-bit limits; NaN gives 0.
inline int32_t KROTruncateToInt(double v) {
    if (!(v == v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

// floor(v + 0.5) as a saturated signed 32-bit integer: halves round upward.
inline int32_t KRORoundHalfUp(double v) {
    return KROTruncateToInt(std::floor(v + 0.5));
}

// ---------------------------------------------------------------------------
// Colour arithmetic (kro_colour.cpp)
// ---------------------------------------------------------------------------

int32_t KROXyzToXyy(KroTripleStruct* result, double X, double Y, double Z);
int32_t KROXyyToXyz(double* X, double* Y, double* Z, double x, double y, double lum);
int32_t KROSolveMatrix(const KroTripleStruct* rhs, const KroMatrixStruct* matrix,
                       KroTripleStruct* solution);
int32_t KROXyzLerp(KroTripleStruct* result, double x1, double y1, double Y1, double x2,
                   double y2, double Y2, double t);
double KROMaxValue(double a, double b);
double KROMinValue(double a, double b);
double KROAbsValue(double a);

// The clamp into 0..4095 used throughout the engine: max(0, min(4095, v)).
inline double KROClampCode(double v) {
    return KROMaxValue(0.0, KROMinValue(4095.0, v));
}

int32_t KROClampToGamut(const KroMeasureStruct* measure, double* x, double* y);
int32_t KROClampXyzToGamut(const KroMeasureStruct* measure, KroTripleStruct* xyz);
int32_t KROTriangleParams(const KroXyStruct* point, const KroTriangleStruct* triangle,
                          KroTriangleDiffStruct* diff, KroWeightPairStruct* weights);
int32_t KROClampBeyondAC(const KroTriangleDiffStruct* diff, const KroTriangleStruct* triangle,
                         KroXyStruct* point);
int32_t KROClampBeyondAB(const KroTriangleDiffStruct* diff, const KroTriangleStruct* triangle,
                         KroXyStruct* point);
int32_t KROClampBeyondBC(const KroTriangleDiffStruct* diff, const KroTriangleStruct* triangle,
                         KroXyStruct* point);
int32_t KROProjectOntoLine(KroXyStruct* point, double x1, double y1, double x2, double y2);

// ---------------------------------------------------------------------------
// Panel model (kro_panel.cpp)
// ---------------------------------------------------------------------------

int32_t KROEstimateGamma(const KroMeasureStruct* measure, KroTripleStruct* gamma);
int32_t KROGridNodeCode(int32_t a, int32_t b, int32_t c, const KroTripleStruct* gamma,
                        KroTripleStruct* result);
int32_t KROPredictXyz(const KroMeasureStruct* measure, const KroTripleStruct* codes,
                      const KroTripleStruct* gamma, KroTripleStruct* xyz);
int32_t KROTrilinearXyz(const KroTripleStruct* warped, const KroTripleStruct* cornerValues,
                        const KroTripleStruct* cornerCoords, KroTripleStruct* xyz);
int32_t KROGridPatchXyz(const KroMeasureStruct* measure, int32_t a, int32_t b, int32_t c,
                        KroTripleStruct* xyz);

// The forward model's fast path. What depends only on the measurement set
// and the gamma triple (the warped code of every grid level per channel,
// the XYZ of every grid patch) is computed once, with the same expressions
// as KROPredictXyz, into this record on the caller's stack; predictions from
// it are bit-identical to KROPredictXyz's.
constexpr int32_t kKroGridPatches = 64;  // the 4x4x4 grid
struct KroPanelContextStruct {
    double gamma[3];
    double bound[3][4];                // warped code of grid level 0..3 per channel
    double grid[3][kKroGridPatches];   // X, Y, Z of grid patch 16 l0 + 4 l1 + l2
};

// Warped query codes of one solve, the last few per channel: a solve's
// codes often repeat from one evaluation to the next, and a repeated code's
// warped value is taken from here instead of from pow again. Lives on the
// solver's stack; KROInitWarpCache empties it.
constexpr int32_t kKroWarpCacheSlots = 2;
struct KroWarpCacheStruct {
    uint64_t key[3][kKroWarpCacheSlots];  // bits of the clamped code
    double warped[3][kKroWarpCacheSlots];
    int32_t used[3];
    int32_t next[3];
};

int32_t KROInitPanelContext(const KroMeasureStruct* measure, const KroTripleStruct* gamma,
                            KroPanelContextStruct* context);
int32_t KROInitWarpCache(KroWarpCacheStruct* cache);
// KROPredictXyz(measure, codes, gamma, xyz) from the context.
int32_t KROPredictXyzFast(const KroPanelContextStruct* context, const KroTripleStruct* codes,
                          KroTripleStruct* xyz);
// The four predictions of a Newton evaluation: `base` at the codes, and
// probes[j] at the codes with channel j replaced by moved's channel j. Each
// is bit-identical to KROPredictXyz at those codes; what the probes share
// with the base prediction is computed once.
int32_t KROPredictXyzProbes(const KroPanelContextStruct* context, KroWarpCacheStruct* cache,
                            const KroTripleStruct* codes, const KroTripleStruct* moved,
                            KroTripleStruct* base, KroTripleStruct* probes);

// ---------------------------------------------------------------------------
// Correction generation (kro_correction.cpp)
// ---------------------------------------------------------------------------

// Target white chromaticity (x, y): (0, 0) at load.
extern KroXyStruct targetWhite;

int32_t KROGenerateCorrectionLut(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                                 KroLutStruct* lut);
int32_t KROSetTargetWhite(double x, double y);
// The primaries matrix of a measurement set: column c the XYZ of channel c's
// primary (patches 48, 12, 3), as the generator builds it.
int32_t KROBuildPrimariesMatrix(const KroMeasureStruct* measure, KroMatrixStruct* primaries);
int32_t KROInitWhiteDefault(KroWhiteDefaultStruct* whiteDefault);
int32_t KROFindWhiteLevel(const KroMeasureStruct* measure, const KroTripleStruct* gamma,
                          const KroMatrixStruct* matrix, double* level, KroCodeStruct* white);
int32_t KROSolveNode(const KroMeasureStruct* measure, const KroTripleStruct* target,
                     const KroTripleStruct* gamma, KroTripleStruct* drive, KroCodeStruct* out);
int32_t KROEvaluateCorrection(const KroMeasureStruct* measure, const KroTripleStruct* codes,
                              const KroTripleStruct* target, const KroTripleStruct* gamma,
                              KroCorrectionStruct* result);
// The straightforward forms of the generation and the node solve: every
// prediction made by KROPredictXyz from the measurement set, as the model is
// written. Their results equal the fast forms' above bit for bit; they are
// the reference of the benchmarks and the tests.
int32_t KROGenerateCorrectionLutStraightforward(const KroGoldenStruct* golden,
                                                const KroMeasureStruct* measure,
                                                KroLutStruct* lut);
int32_t KROSolveNodeStraightforward(const KroMeasureStruct* measure, const KroTripleStruct* target,
                                    const KroTripleStruct* gamma, KroTripleStruct* drive,
                                    KroCodeStruct* out);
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
// LUT interface (kro_lut_interface.cpp)
// ---------------------------------------------------------------------------

// The blend's float-to-code conversion: truncation toward zero, saturating;
// negative values and NaN give 0, values of 2^32 and above 4294967295.
uint32_t KROTruncateToUnsigned(float v);
// An exported record's code read as signed 32-bit (same bits), as logged.
int32_t KROCodeAsSigned(uint32_t code);
// The blend pass over `count` codes: out[i] = KROTruncateToUnsigned(t * d +
// float(start[i])), d = float(int32(end[i] - start[i])), in 32-bit float with
// a separate multiply and add; `out` may be `start` or `end`. Vectorised, on
// x86-64 with AVX2 when the processor has it; the portable form is the same
// pass as the compiler vectorises it for the baseline instruction set.
int32_t KROBlendCodes(const uint32_t* start, const uint32_t* end, float t, uint32_t* out,
                      int32_t count);
int32_t KROBlendCodesPortable(const uint32_t* start, const uint32_t* end, float t, uint32_t* out,
                              int32_t count);

// ---------------------------------------------------------------------------
// LUT lookup (kro_lookup.cpp)
// ---------------------------------------------------------------------------

int32_t KROLutApply(const KroCodeStruct* input, const KroCodeStruct* table, KroCodeStruct* output);
// KROLutTetrahedral of input[i] into output[i] for i = 0 to count - 1 (the
// output may be the input array itself); KROLutApply is this with 4913.
int32_t KROLutApplyArray(const KroCodeStruct* input, int32_t count, const KroCodeStruct* table,
                         KroCodeStruct* output);
// The same on the portable scalar path alone, whatever the machine offers.
// KROLutApplyArray takes a vector path where one pays and the processor has
// it (AVX2 on x86-64, chosen at run time), bit-identical to this one.
int32_t KROLutApplyArrayScalar(const KroCodeStruct* input, int32_t count,
                               const KroCodeStruct* table, KroCodeStruct* output);
// The path KROLutApplyArray takes on this machine: "avx2" or "scalar".
const char* KROLutApplyPath();
int32_t KROLutTetrahedral(KroCodeStruct input, const KroCodeStruct* table, KroCodeStruct* out);
int32_t KROLutGatherCorners(KroCodeStruct input, const KroCodeStruct* table, KroCodeStruct* corners);
int32_t KROLutSelectTetrahedron(const KroCodeStruct* fractions, const KroCodeStruct* corners,
                                KroCodeStruct* vertices);
int32_t KROLutTetraWeights(const KroCodeStruct* fractions, int32_t width, int32_t* weights);

// ---------------------------------------------------------------------------
// Data files and the file-driven entry (kro_filerw.cpp)
// ---------------------------------------------------------------------------

// The five fixed-path functions: files in the build's data directory, 1 on
// success, 0 after the error report on standard output.
int32_t KROInitialGoldenLutData(KroCodeStruct* table);
int32_t KROInitialCopyLutData(KroCodeStruct* table);
int32_t KROInitialGoldenTestData(KroTripleStruct* golden);
int32_t KROInitialOrgTestData(KroTripleStruct* measure);
int32_t KROWriteOutputLut(const KroLutStruct* lut);

// One generation from the data directory's "goldendata.csv" and
// "copydata.csv" to its "outputlut.csv": 1 when the table was written, 0
// (nothing written) when a file is unreadable or short, a set fails
// validation or the generator rejects the input.
int32_t KRORunCorrection();

// The data directory the fixed-path functions use (no trailing slash).
const char* KRODataDirectory();

// What went wrong in a file operation, and where.
constexpr int32_t kKroFileOk = 0;
constexpr int32_t kKroFileOpenFailed = 1;      // cannot open (reading) or create (writing)
constexpr int32_t kKroFileReadFailed = 2;      // read error after opening
constexpr int32_t kKroFileNoFirstField = 3;    // a line made of commas only
constexpr int32_t kKroFileTooFewFields = 4;    // a line with fewer than three fields
constexpr int32_t kKroFileTooManyRecords = 5;  // more records than the destination holds
constexpr int32_t kKroFileWriteFailed = 6;     // a write or flush of the new file failed
constexpr int32_t kKroFileCloseFailed = 7;     // closing the new file failed
constexpr int32_t kKroFileRenameFailed = 8;    // the new file could not replace the old one
constexpr int32_t kKroFilePathTooLong = 9;     // no room for the temporary file's name

struct KroFileErrorStruct {
    int32_t kind;         // one of kKroFile*
    int32_t line;         // line of the file, counted from 1; 0 when no line is concerned
    int32_t systemError;  // errno of a failed system call, else 0
};

// The parser and the writer behind the five functions, on any path. Readers
// store at most `capacity` records from entry 0 on and report how many
// (`count`, also on failure); entries after the last one stored keep their
// contents. `count` and `error` may be null. 1 on success, 0 on failure.
int32_t KROReadTableFile(const char* path, KroCodeStruct* table, int32_t capacity,
                         int32_t* count, KroFileErrorStruct* error);
int32_t KROReadXyyFile(const char* path, KroTripleStruct* values, int32_t capacity,
                       int32_t* count, KroFileErrorStruct* error);
// Writes `count` entries, one "%4d,%4d,%4d\r\n" line each, to a temporary
// file beside `path` and renames it over `path`: on failure the old file is
// left as it was and no temporary file remains.
int32_t KROWriteTableFile(const char* path, const KroCodeStruct* table, int32_t count,
                          KroFileErrorStruct* error);
// The same for xyY records, each value with 17 significant digits
// ("%.17g,%.17g,%.17g\r\n"), so that the readers restore the exact doubles.
int32_t KROWriteXyyFile(const char* path, const KroTripleStruct* values, int32_t count,
                        KroFileErrorStruct* error);

// Validation of the sets before a generation: 1 when the set is usable,
// 0 with the first rule broken and the patch or node it concerns.
constexpr int32_t kKroRuleNone = 0;
constexpr int32_t kKroRuleMeasureNotFinite = 1;      // x, y or Y of a patch not finite
constexpr int32_t kKroRuleRampNotPositive = 2;       // a ramp patch's Y not above 0
constexpr int32_t kKroRuleRampNotRising = 3;         // a ramp patch's Y not above the level below
constexpr int32_t kKroRulePrimariesCollinear = 4;    // patches 3, 12, 48 span no triangle
constexpr int32_t kKroRuleWhiteTooDark = 5;          // patch 63's Y not above 100
constexpr int32_t kKroRuleGridChromaZero = 6;        // x or y of a non-black grid patch is 0
constexpr int32_t kKroRuleGoldenNotFinite = 7;       // x, y or Y of a node not finite
constexpr int32_t kKroRuleGoldenYNotPositive = 8;    // y of a node 1..4912 not above 0
constexpr int32_t kKroRuleGoldenWhiteNotPositive = 9;  // Y of node 4912 not above 0

struct KroValidationStruct {
    int32_t rule;   // one of kKroRule*; kKroRuleNone when the set passed
    int32_t index;  // the patch or node concerned, -1 when the set passed
};

int32_t KROValidateMeasureSet(const KroMeasureStruct* measure, KroValidationStruct* result);
int32_t KROValidateGoldenSet(const KroGoldenStruct* golden, KroValidationStruct* result);

// Each node's own input codes: (code(a), code(b), code(c)), code(k) =
// min(256 k, 4095).
int32_t KROFillIdentityTable(KroLutStruct* lut);

// A generation whose nodes no solver accepts keep their own input codes.
// Reports the generator's result and which nodes kept them.
constexpr int32_t kKroUnacceptedListed = 16;  // first unaccepted nodes listed
struct KroGenerationStruct {
    int32_t result;               // the generator's result (0: input rejected)
    int32_t unacceptedCount;      // nodes no solver accepted
    int32_t unaccepted[kKroUnacceptedListed];  // the first of them, ascending
};

int32_t KROGenerateWithIdentity(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                                KroLutStruct* lut, KroGenerationStruct* summary);

// ---------------------------------------------------------------------------
// Logging: the Android log call. On Android it comes from liblog; elsewhere
// from kro_log_host.cpp, which tests and the tool replace at link time.
// ---------------------------------------------------------------------------

constexpr int kKroLogVerbose = 2;
constexpr int kKroLogDebug = 3;
constexpr int kKroLogInfo = 4;
constexpr int kKroLogError = 6;
constexpr const char* kKroLogTag = "kro_sw";

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

#endif  // KRO_INTERNAL_H
