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
// the white the panel is meant to show.
#ifndef KRO_REPORT_H
#define KRO_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kro_types.h"

// False when the tool was built without LittleCMS: no colour differences,
// so neither report can be made.
bool KROReportAvailable();

// CIEDE2000 between two XYZ colours, both in CIELAB against the given white
// (all three in the same luminance unit).
double KRODeltaE2000(const KroTripleStruct* whiteXyz, const KroTripleStruct* xyzA,
                     const KroTripleStruct* xyzB);

// Mean, 95th percentile (nearest rank) and maximum of a set of differences.
struct KroDeltaStats {
    int32_t count;
    double mean;
    double p95;
    double max;
};
KroDeltaStats KRODeltaStatsOf(const std::vector<double>& values);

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
};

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
};

// Measured xyY of every node (node order) against the golden set, with the
// golden luminances scaled to the measured white.
void KROVerifyFiguresOf(const KroGoldenStruct* golden, const KroGoldenStruct* measured,
                        KroVerifyFigures* figures);

// The verification report's page.
std::string KRORenderVerifyReport(const KroVerifyFigures& figures,
                                  const KroReportSources& sources);

// KROVerifyFiguresOf, then KRORenderVerifyReport into `html`.
void KROVerifyReport(const KroGoldenStruct* golden, const KroGoldenStruct* measured,
                     const KroReportSources& sources, KroVerifyFigures* figures,
                     std::string* html);

// "verify: mean dE2000 0.412, max 2.104 (node 1234), white 0.301: pass (recommended)"
std::string KROVerifySummary(const KroVerifyFigures* figures);

#endif  // KRO_REPORT_H
