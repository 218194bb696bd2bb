// Reports of the kro tool: for the tool's commands and the tests.
//
// The reports an engineer signs a panel off with: the generation report
// (what the engine found and how well the table should correct the panel)
// and the verification report (measured colours of a corrected panel
// against the golden set). Each is one self-contained HTML page with inline
// SVG charts: no script, no style sheet or font from elsewhere.
//
// Making a report is two steps: its figures are computed from the inputs
// (KROGenerationFiguresOf, KROVerifyFiguresOf), then the page is rendered
// from the figures and the sources alone (KRORenderGenerationReport,
// KRORenderVerifyReport). KROGenerationReport and KROVerifyReport do both.
//
// Colour differences are CIEDE2000 through LittleCMS, in CIELAB relative to
// the white the panel is meant to show. Measured and predicted luminances
// (Y) are in cd/m², as the measurement set holds them; golden luminances are
// relative to the golden white's, and a report compares them in cd/m² once
// scaled to the white the panel shows.
#ifndef KRO_REPORT_H
#define KRO_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "colour/kro_lcms.h"
#include "inputs/kro_sets.h"
#include "engine/kro_types.h"

// Mean, 95th percentile (nearest rank) and maximum of a set of differences.
struct KroDeltaStats {
    int32_t count;
    double mean;
    double p95;
    double max;
};
KroDeltaStats KRODeltaStatsOf(const std::vector<double>& values);

// One patch a report compares: the codes put on the panel, the colour asked
// for and the colour shown (measured, or predicted by the panel model), Y
// in cd/m² for both, and their CIEDE2000.
struct KroReportPatch {
    KroCodeStruct codes;
    int32_t node;  // the table node of these codes, -1 for codes between nodes
    KroTripleStruct targetXyy;
    KroTripleStruct shownXyy;
    double delta;
};

// One gray level of the tone response: the luminance asked for and the
// luminance shown (cd/m²), and the effective gamma of each,
// log(Y / Y white) / log(level / 4095) with Y white the level-4095
// luminance of the same curve (NaN at 4095, where it is undefined).
struct KroToneLevel {
    int32_t level;
    double targetY;
    double shownY;
    double targetGamma;
    double shownGamma;
};

// The gray patches of a set (three equal codes above 0), ascending by
// level, the first patch of a level when a set repeats it; empty when the
// set has no white (4095, 4095, 4095).
std::vector<KroToneLevel> KROToneResponseOf(const std::vector<KroReportPatch>& patches);

// A reference colour: white, a primary or a secondary at full drive, or
// black, as asked for and as shown; their distance in the CIE 1976 u′v′
// diagram and their CIEDE2000.
struct KroReferenceColour {
    const char* name;  // "white", "red", "green", "blue", "cyan", "magenta", "yellow", "black"
    KroCodeStruct codes;
    KroTripleStruct targetXyy;
    KroTripleStruct shownXyy;
    double deltaUv;
    double delta;
};

// The reference colours among the patches (the first patch at their codes),
// in the order of the names above; those the set lacks are left out.
std::vector<KroReferenceColour> KROReferenceColoursOf(const std::vector<KroReportPatch>& patches);

// Paths shown in a report's header (only shown, never opened).
struct KroReportSources {
    std::string golden;
    std::string measure;  // measurement set, or the measured xyY file
    std::string lut;
};

// ---------------------------------------------------------------------------
// The generation report
// ---------------------------------------------------------------------------

// A golden target the gamut clamp moved, as the xy diagram draws it: from
// its golden chromaticity rounded to the diagram's dot grid to the
// chromaticity the clamp gave it.
struct KroClampMove {
    KroXyStruct from;
    KroXyStruct to;
};

// What the generation report shows, from one generation of its inputs and
// the forward model of the panel at the table's codes.
struct KroGenerationFigures {
    KroXyStruct targetWhite;        // the chromaticity the generation was asked for
    KroTripleStruct gamma;          // per-channel gamma of the measurement set
    double measuredWhiteY;          // patch 63
    KroXyStruct measuredWhiteXy;    // patch 63
    KroXyStruct primaryXy[3];       // channels 0, 1, 2: patches 48, 12, 3
    double whiteLevel;              // found by the generation's white level search
    double goldenWhiteY;            // golden entry 4912
    double scale;                   // white level / golden white Y
    KroCodeStruct whiteTable;       // the table's node 4912
    KroCodeStruct whiteRecomputed;  // the white node the generation finds
    int32_t clampedNodes;           // targets the gamut clamp moved
    int32_t differingNodes;         // nodes where the table and the generation differ
    std::vector<int32_t> unaccepted;  // nodes no solver accepted, ascending
    // Per node 0..4912: the codes of the given table, the target the
    // generation solved the node for (luminance scaled, chromaticity
    // clamped), and the xyY the forward model predicts for the table's codes.
    std::vector<KroCodeStruct> tableCodes;
    std::vector<KroTripleStruct> targetXyy;
    std::vector<KroTripleStruct> shownXyy;
    // The xy diagram's golden targets, drawn once per point of its dot grid
    // (in grid order): the moves of those the clamp moved, and the grid
    // points of those it kept.
    std::vector<KroClampMove> clampMoves;
    std::vector<KroXyStruct> keptDots;
    std::vector<double> nodeDelta;    // predicted CIEDE2000 of nodes 1..4912 (index node - 1)
    KroDeltaStats stats;              // of nodeDelta
    std::vector<int32_t> worstNodes;  // nodes of the ten largest differences, largest first
    // The predicted difference of the white node from the target white at
    // the white level, and the verdict of the predicted figures against the
    // verification criteria (KROVerdictOf).
    double whiteDelta;
    int32_t verdict;
    // Luminance of the primaries in the measurement set (patches 48, 12, 3).
    double primaryY[3];
    // The gray nodes above black, target against predicted; white, the
    // primaries, the secondaries and black, target against predicted.
    std::vector<KroToneLevel> tone;
    std::vector<KroReferenceColour> reference;
    // The test picture (KROTestPictureCodes) as the panel model predicts the
    // panel shows it, uncorrected and through the table, and as the golden
    // set asks for it (KROGoldenXyzAt, luminance scaled).
    int32_t pictureWidth;
    int32_t pictureHeight;
    std::vector<KroTripleStruct> pictureUncorrectedXyz;  // row by row, cd/m²
    std::vector<KroTripleStruct> pictureCorrectedXyz;
    std::vector<KroTripleStruct> pictureTargetXyz;
};

// The test picture of the generation report: a gray ramp; the three
// primaries and the three secondaries, each from black through full drive
// to white; and a row of skin tones. Its codes at a pixel (0 <= x < 256,
// 0 <= y < 112).
constexpr int32_t kKroPictureWidth = 256;
constexpr int32_t kKroPictureHeight = 112;
KroCodeStruct KROTestPictureCodes(int32_t x, int32_t y);

// Computes the figures of `lut` from one generation of `golden` and
// `measure` at the target white `white` (KROGenerateCorrection, on records
// of its own: reads and sets no shared state). Returns false with a message
// when the inputs yield no generation (the white level search finds no
// white, or golden white Y is not positive).
bool KROGenerationFiguresOf(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                            const KroLutStruct* lut, KroXyStruct white,
                            KroGenerationFigures* figures, std::string* error);

// The generation report's page.
std::string KRORenderGenerationReport(const KroGenerationFigures& figures,
                                      const KroReportSources& sources);

// KROGenerationFiguresOf, then KRORenderGenerationReport into `html`.
// Returns false with a message when the inputs yield no generation; nothing
// is rendered then.
bool KROGenerationReport(const KroGoldenStruct* golden, const KroMeasureStruct* measure,
                         const KroLutStruct* lut, KroXyStruct white,
                         const KroReportSources& sources, KroGenerationFigures* figures,
                         std::string* html, std::string* error);

// ---------------------------------------------------------------------------
// The verification report
// ---------------------------------------------------------------------------

// Limits of the usual calibration criteria on CIEDE2000: average, maximum
// and white point.
struct KroVerifyLimits {
    double mean;
    double max;
    double white;
};
constexpr KroVerifyLimits kKroVerifyRecommended = {1.0, 3.0, 1.0};
constexpr KroVerifyLimits kKroVerifyNominal = {1.5, 4.0, 2.0};

// The verdict of a set of differences and its white's: 2 when within the
// recommended limits, 1 within the nominal ones, 0 otherwise.
int32_t KROVerdictOf(const KroDeltaStats& stats, double whiteDelta,
                     const KroVerifyLimits& recommended, const KroVerifyLimits& nominal);

// What the verification report shows.
struct KroVerifyFigures {
    std::vector<double> nodeDelta;  // CIEDE2000 of nodes 0..4912
    KroDeltaStats stats;            // of nodeDelta
    int32_t maxNode;                // the node of the largest difference
    double whiteDelta;              // node 4912's difference
    double scale;                   // measured white Y / golden white Y
    double measuredWhiteY;          // node 4912 of the measured set
    // Per node 0..4912: the golden colour with its luminance scaled, and
    // the measured colour.
    std::vector<KroTripleStruct> goldenXyy;
    std::vector<KroTripleStruct> measuredXyy;
    std::vector<int32_t> worstNodes;  // nodes of the ten largest differences, largest first
    // Against the criteria: 2 passes at the recommended limits, 1 at the
    // nominal ones, 0 fails.
    int32_t verdict;
    KroVerifyLimits recommended;
    KroVerifyLimits nominal;
    // What the page draws, from any set of patches: the 4913 nodes in node
    // order, or a measured chart of any size. The CIELAB white is whiteXy
    // at measuredWhiteY.
    KroXyStruct whiteXy;
    std::vector<KroReportPatch> patches;
    std::vector<int32_t> patchOrder;  // every patch's index, largest difference first
    int32_t maxPatch;
    int32_t whitePatch;  // the first patch at 4095, 4095, 4095
    std::vector<KroToneLevel> tone;
    std::vector<KroReferenceColour> reference;
};

// Measured xyY of every node (node order) against the golden set, with the
// golden luminances scaled to the measured white.
void KROVerifyFiguresOf(const KroGoldenStruct* golden, const KroNodeSetStruct* measured,
                        KroVerifyFigures* figures);

// The figures of any set of patches whose target and shown colours are
// given (targets in cd/m² already scaled to the white shown), one of them
// white at 4095, 4095, 4095: the differences in CIELAB
// relative to `whiteXy` at the shown white's luminance, their statistics,
// the order, the tone response, the reference colours and the verdict
// against the given limits. The fields of the 4913-node form (nodeDelta,
// goldenXyy, measuredXyy, worstNodes, maxNode) are left empty. False when
// there is no such white.
bool KROVerifyFiguresOfPatches(const std::vector<KroReportPatch>& patches, KroXyStruct whiteXy,
                               const KroVerifyLimits& recommended, const KroVerifyLimits& nominal,
                               KroVerifyFigures* figures);

// The verification report's page.
std::string KRORenderVerifyReport(const KroVerifyFigures& figures,
                                  const KroReportSources& sources);

// KROVerifyFiguresOf, then KRORenderVerifyReport into `html`.
void KROVerifyReport(const KroGoldenStruct* golden, const KroNodeSetStruct* measured,
                     const KroReportSources& sources, KroVerifyFigures* figures,
                     std::string* html);

// "verify: mean dE2000 0.412, max 2.104 (node 1234), white 0.301: pass (recommended)"
std::string KROVerifySummary(const KroVerifyFigures* figures);

#endif  // KRO_REPORT_H
